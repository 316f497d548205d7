// The page's layer, 4 of 5: the GL context lost and given back. Nothing drawn
// survives a loss, so the page starts again and gives the program the keys
// and sizes it had, which bring back the same view.
// Emscripten internals: none; the program is given its keys and sizes
// through the page's own Module.tolvaneKey and Module.tolvaneResize
// (page.js).

mergeInto(LibraryManager.library, {
  // A lost GL context (a GPU reset, a phone short of memory): the page
  // says so and the controls wait; cancelling the event is what lets the
  // browser give the context back. If the context does not come back
  // within three seconds, the page offers to start again.
  $TolvaneContext__deps: ['$TolvaneScreen'],
  $TolvaneContext: {
    lost: false,
    lostTimer: 0,
    watch: function(canvas) {
      canvas.addEventListener('webglcontextlost', function(event) {
        event.preventDefault();
        if (TolvanePage.ended) return;
        TolvaneContext.lost = true;
        if (Module['onContextLost']) Module['onContextLost']();
        TolvaneContext.lostTimer = setTimeout(function() {
          if (Module['onContextGone']) Module['onContextGone']();
        }, 3000);
      }, false);
      canvas.addEventListener('webglcontextrestored', function() {
        clearTimeout(TolvaneContext.lostTimer);
        TolvaneContext.startAgain();
      }, false);
    },

    // What the program was given, in order: keys ([key code, shift]) and
    // sizes (['size', width, height]). A view at a size that it showed
    // before is the state it had then, its angles and size being all it
    // keeps, so what it was given in between goes: what is kept is never
    // longer than the views there are.
    given: [],
    reached: {},  // 'x,y,width,height' -> how much had been given then
    keep: function(entry) {
      TolvaneContext.given.push(entry);
    },
    reach: function(view) {
      var reached = TolvaneContext.reached, size = TolvaneScreen.wanted;
      var state = view[0] + ',' + view[1] + ',' + size[0] + ',' + size[1];
      var at = reached[state];
      if (at === undefined) {
        reached[state] = TolvaneContext.given.length;
      } else if (at < TolvaneContext.given.length) {
        TolvaneContext.given.length = at;
        for (var other in reached) if (reached[other] > at) delete reached[other];
      }
    },
    startAgain: function() {
      history.replaceState(null, '', location.pathname + location.search + '#replay=' +
                           encodeURIComponent(JSON.stringify(TolvaneContext.given)));
      location.reload();
    },

    // What a page that started again is to give the program, from its
    // address, which then loses it.
    replaying: null,
    readReplay: function() {
      var replay = /^#replay=(.*)$/.exec(location.hash);
      if (replay) {
        TolvaneContext.replaying = JSON.parse(decodeURIComponent(replay[1]));
        history.replaceState(null, '', location.pathname + location.search);
      }
    },
    // Given again once the program has drawn its first frame.
    replay: function() {
      var given = TolvaneContext.replaying;
      TolvaneContext.replaying = null;
      given.forEach(function(entry) {
        if (entry[0] === 'size') {
          Module['tolvaneResize'](entry[1], entry[2]);
        } else {
          Module['tolvaneKey'](entry[0], entry[1]);
        }
      });
    }
  }
});
