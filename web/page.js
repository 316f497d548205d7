// The page's layer, 5 of 5: the page itself. Escape ends the program as on a
// desktop, the keys that work the page stay the page's, the page's controls
// give the program keys and sizes, touches on the drawing are the page's,
// and the page is told the view each frame shows. Linked last: it starts the
// rest as the page loads. The program's own code, and so the WebAssembly
// module, stays as it is.
// Emscripten internals: GLUT.onKeydown (replaced by one that calls it),
// GLUT.touchHandler, GLUT's callbacks (keyboardFunc, specialFunc,
// reshapeFunc, displayFunc), the emulation's glRotated, the main loop's
// calls after a frame, and the exit convention.

mergeInto(LibraryManager.library, {
  // GLUT turns touches on the drawing into mouse events, for programs that
  // take the mouse, which this one does not, and cancels them from listeners
  // on the window that browsers make passive: each move of a finger was
  // logged as an error. The page's own drag turns the surface instead.
  glutInit__deps: ['$GLUT', 'tolvaneUnbatched_glutInit'],
  glutInit: function(argcp, argv) {
    _tolvaneUnbatched_glutInit(argcp, argv);
    ['touchstart', 'touchmove', 'touchend'].forEach(function(type) {
      window.removeEventListener(type, GLUT.touchHandler, true);
    });
  },

  // exit(), from the Escape key: GLUT hears no more keys or sizes, and the
  // page says that the program has ended. Without this the runtime stays up
  // and the program keeps answering keys.
  exit__deps: ['$TolvanePage'],
  exit: function(status) {
    EXITSTATUS = status;
    TolvanePage.end(status);
    throw 'unwind';
  },

  $TolvanePage__deps: ['$GLUT', 'glutReshapeWindow', '$TolvaneBatch', '$TolvaneScreen',
                       '$TolvaneStart', '$TolvaneContext'],
  $TolvanePage__postset: 'TolvanePage.init();',
  $TolvanePage: {
    init: function() {
      if (!TolvaneStart.check()) return;
      TolvaneBatch.on = !/[?&]unbatched\b/.test(location.search);
      // A frame that neither swaps nor flushes still shows what it drew: the
      // batch is drawn after each pass of the main loop, through the loop's
      // own list of calls after a frame where it has one (MainLoop, which
      // from Emscripten 4 on no longer takes Module.postMainLoop), else
      // through Module.postMainLoop, which Browser.mainLoop calls (3.1.6).
      if (typeof MainLoop != 'undefined') {
        MainLoop.postMainLoop.push(function() { TolvaneBatch.flush(); });
      } else {
        var postMainLoop = Module['postMainLoop'];
        Module['postMainLoop'] = function() {
          TolvaneBatch.flush();
          if (postMainLoop) postMainLoop();
        };
      }
      // exit() unwinds out of the key handler, which is no error. The keys
      // that work the page itself never reach the program.
      var onKeydown = GLUT.onKeydown;
      GLUT.onKeydown = function(event) {
        if (TolvanePage.forThePage(event) || TolvaneContext.lost) return;
        if (!TolvanePage.ended) TolvaneContext.keep([event.keyCode, event.shiftKey ? 1 : 0]);
        try {
          onKeydown(event);
        } catch (e) {
          if (e !== 'unwind') throw e;
        }
      };
      // The page's controls: a key by its key code (and Shift), as the
      // keyboard sends it, and a new size for the drawing area, which GLUT
      // passes to the program's resize handler before it redraws.
      Module['tolvaneKey'] = function(keyCode, shiftKey) {
        GLUT.onKeydown({ keyCode: keyCode, shiftKey: !!shiftKey, preventDefault: function() {} });
      };
      Module['tolvaneResize'] = function(width, height) {
        if (TolvanePage.ended || TolvaneContext.lost || !TolvanePage.sizeAllowed(width) ||
            !TolvanePage.sizeAllowed(height)) {
          return false;
        }
        TolvaneContext.keep(['size', width, height]);
        _glutReshapeWindow(width, height);
        return true;
      };
      // The size the program sees its window at, in CSS pixels, and the
      // size it was last given, which the page may have had to fit.
      Module['tolvaneWindowSize'] = function() { return TolvaneScreen.window.slice(); };
      Module['tolvaneSizeWanted'] = function() { return TolvaneScreen.wanted.slice(); };
      Module['tolvaneStartAgain'] = TolvaneContext.startAgain;
      Module['instantiateWasm'] = TolvaneStart.instantiate;
      TolvaneContext.watch(Module['canvas']);
      TolvaneContext.starting();
    },

    // Tab and Shift+Tab move the focus; what is typed into a field goes
    // into it, and the keys that edit it stay its own, all but Escape;
    // Enter presses the focused button or follows the focused link, and
    // Space presses the button, flips the switch or scrolls the page. Where
    // the page has turned single characters off (Module.letterKeys false),
    // they are the browser's too. Every other key is the program's,
    // wherever the focus is: a switch or a button takes no letters.
    forThePage: function(event) {
      var target = event.target, tag = target && target.tagName;
      var character = typeof event.key == 'string' && event.key.length == 1;
      var typedInto = tag == 'TEXTAREA' || target && target.isContentEditable ||
                      tag == 'INPUT' && !/^(checkbox|radio|button|submit|reset|range|color)$/.test(target.type);
      return event.keyCode == 9 || event.keyCode == 32 || typedInto && event.keyCode != 27 ||
             event.keyCode == 13 && (tag == 'BUTTON' || tag == 'A') ||
             character && Module['letterKeys'] === false;
    },

    // A size the window may be given: a whole number of pixels within the
    // page's bounds (Module.sizeBounds, [least, most]).
    sizeAllowed: function(size) {
      var bounds = Module['sizeBounds'] || [1, Infinity];
      return Number.isInteger(size) && size >= bounds[0] && size <= bounds[1];
    },

    // The view each frame draws, from its two turns (about X, then about Y),
    // told to the page once it has stayed the same for half a second: a
    // screen reader hears where a run of keys ended, not every frame.
    turnAboutX: null,
    view: null,
    viewTimer: 0,
    // The telling of the view not yet told, and when its half second began.
    viewUntold: null,
    viewSince: 0,
    turned: function(angle, x, y, z) {
      if (x == 1 && y == 0 && z == 0) {
        TolvanePage.turnAboutX = angle;
        return;
      }
      if (x != 0 || y != 1 || z != 0 || TolvanePage.turnAboutX === null) return;
      var view = [TolvanePage.turnAboutX, angle], first = !TolvanePage.view;
      TolvanePage.turnAboutX = null;
      TolvaneContext.reach(view);
      if (!first && view[0] == TolvanePage.view[0] && view[1] == TolvanePage.view[1]) return;
      TolvanePage.view = view;
      // The last view stayed its half second, but a busy page ran this frame
      // before the timer that tells it: it is told now.
      if (TolvanePage.viewUntold && performance.now() - TolvanePage.viewSince >= 500) TolvanePage.viewUntold();
      clearTimeout(TolvanePage.viewTimer);
      var tell = function() {
        TolvanePage.viewUntold = null;
        if (Module['onViewChange']) Module['onViewChange'](view[0], view[1], first);
      };
      if (first) {
        tell();
      } else {
        TolvanePage.viewUntold = tell;
        TolvanePage.viewSince = performance.now();
        TolvanePage.viewTimer = setTimeout(tell, 500);
      }
      if (first && TolvaneContext.replaying) setTimeout(TolvaneContext.replay, 0);
    },

    // A view not yet told goes untold once the drawing is gone: the page's
    // words for the end or the loss are the last.
    untell: function() {
      clearTimeout(TolvanePage.viewTimer);
      TolvanePage.viewUntold = null;
    },

    ended: false,
    end: function(status, message) {
      TolvanePage.ended = true;
      TolvanePage.untell();
      GLUT.keyboardFunc = 0;
      GLUT.specialFunc = 0;
      GLUT.reshapeFunc = 0;
      GLUT.displayFunc = 0;
      if (Module['onProgramEnd']) Module['onProgramEnd'](status, message);
    }
  },

  // The turns of each frame tell the page the view it shows. The emulation
  // serves glRotatef with glRotated, which draws what is gathered first.
  glRotatef__deps: ['$TolvanePage', 'glRotated'],
  glRotatef: function(angle, x, y, z) {
    TolvanePage.turned(angle, x, y, z);
    _glRotated(angle, x, y, z);
  }
});
