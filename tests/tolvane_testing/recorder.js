// Run in the page before anything of its own: wraps the WebAssembly module's
// imports as the page instantiates it, and records every gl, glu and glut call
// the program makes, with its values, in window.tolvaneCalls. The calls the
// page's own layer makes inside them are not the program's and are not seen.
// It also notes, on the page's clock, when each key came and each frame was
// swapped, for the benchmark.
(function () {
  window.tolvaneCalls = [];
  window.tolvaneKeyTimes = [];
  window.tolvaneSwapTimes = [];
  window.addEventListener("keydown", function (event) {
    window.tolvaneKeyTimes.push(event.timeStamp);
  }, true);
  function wrapImports(imports) {
    for (var module in imports) {
      var functions = imports[module];
      Object.keys(functions).forEach(function (key) {
        // The build shortens the import names; the JavaScript functions
        // behind them keep theirs (_glVertex3f, _emscripten_glEnable).
        var original = functions[key];
        var name = typeof original === "function" ?
            original.name.replace(/^_(emscripten_)?/, "") : "";
        if (!/^glu?t?[A-Z]/.test(name)) return;
        functions[key] = function () {
          window.tolvaneCalls.push([name, Array.prototype.slice.call(arguments)]);
          if (name === "glutSwapBuffers") window.tolvaneSwapTimes.push(performance.now());
          return original.apply(this, arguments);
        };
      });
    }
    return imports;
  }
  var instantiate = WebAssembly.instantiate;
  WebAssembly.instantiate = function (source, imports) {
    return instantiate.call(WebAssembly, source, wrapImports(imports));
  };
  var streaming = WebAssembly.instantiateStreaming;
  if (streaming) {
    WebAssembly.instantiateStreaming = function (source, imports) {
      return streaming.call(WebAssembly, source, wrapImports(imports));
    };
  }
})();
