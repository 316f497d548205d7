// For the web tests: the page's layer relying on one more part of the GL
// emulation, which no Emscripten has, as a later Emscripten may lack one of
// those it does rely on.
mergeInto(LibraryManager.library, {
  $TolvanePage__postset: 'TolvaneStart.reliedOn.GLImmediate.push("stateOfAnotherRelease");' +
                         'TolvanePage.init();'
});
