// The page's layer, 2 of 5: the screen and its density. The drawing fits the
// page and has the screen's own pixels, and the program hears of every change
// of either as GLUT tells of a resize.
// Emscripten internals: GLUT.initWindowWidth, initWindowHeight and
// reshapeFunc, Browser.resizeListeners (GLUT's reshape listener), the
// canvas as Module.canvas, and GLctx.

mergeInto(LibraryManager.library, {
  // The window's size is the one asked for, fitted to the page
  // (TolvaneScreen); the program hears of it as GLUT tells of a resize.
  glutInitWindowSize__deps: ['$GLUT', '$TolvaneScreen'],
  glutInitWindowSize: function(width, height) {
    GLUT.initWindowWidth = width;
    GLUT.initWindowHeight = height;
    TolvaneScreen.want(width, height);
  },
  glutReshapeWindow__deps: ['$TolvaneScreen', '$TolvaneBatch'],
  glutReshapeWindow: function(width, height) {
    TolvaneBatch.flush();
    TolvaneScreen.want(width, height);
    TolvaneScreen.reshape();
  },
  glutMainLoop__deps: ['$TolvaneScreen', '$TolvaneBatch'],
  glutMainLoop: function() {
    TolvaneBatch.flush();
    TolvaneScreen.watch();
    TolvaneScreen.reshape();
    throw 'unwind';
  },

  // The width and viewport the program asks for, in its window's pixels,
  // go to WebGL in the drawing's own (TolvaneScreen.density to one), and the
  // wide lines are told of both.
  glLineWidth__deps: ['$TolvaneLines', '$TolvaneBatch', '$TolvaneScreen'],
  glLineWidth: function(width) {
    TolvaneBatch.flush();
    TolvaneLines.asked = width;
    TolvaneLines.width = width * TolvaneScreen.density;
    GLctx.lineWidth(TolvaneLines.width);
  },
  glViewport__deps: ['$TolvaneLines', '$TolvaneBatch', '$TolvaneScreen'],
  glViewport: function(x, y, width, height) {
    TolvaneBatch.flush();
    var d = TolvaneScreen.density;
    TolvaneLines.viewport = [Math.round(x * d), Math.round(y * d),
                             Math.round(width * d), Math.round(height * d)];
    GLctx.viewport.apply(GLctx, TolvaneLines.viewport);
  },

  // The drawing on the page. The program sees its window in CSS pixels: the
  // size asked for (640 x 480 at first, then the size control's), or less,
  // in the same proportions, where the page has no room for it (a phone, a
  // narrow window), which the program hears of as a resize. The canvas has
  // the screen's own pixels, devicePixelRatio to a CSS pixel, so that the
  // picture is as sharp as the text around it, and the viewport and line
  // width go to WebGL scaled to them: the program's calls are the same at
  // every density, as the page's layout is. At one device pixel to a CSS
  // pixel, every value goes to WebGL as the program gave it.
  $TolvaneScreen__deps: ['$GLUT', '$Browser', 'glutPostRedisplay', '$TolvaneLines'],
  $TolvaneScreen: {
    wanted: [0, 0],
    window: [0, 0],
    density: 1,  // the canvas's pixels to one of the window's
    densityQuery: null,

    // The size asked for: the page's stage (the canvas's parent) takes it
    // as its widest, and the window fits the room that leaves. The page
    // hears of both (Module.onSizeWanted, Module.onWindowFit).
    want: function(width, height) {
      TolvaneScreen.wanted = [width, height];
      var stage = Module['canvas'].parentNode;
      stage.style.setProperty('--width', width);
      stage.style.setProperty('--height', height);
      if (Module['onSizeWanted']) Module['onSizeWanted'](width, height);
      TolvaneScreen.fit();
    },

    // Sizes the window and the canvas to the room the stage has, inside the
    // canvas's border; says whether anything changed.
    fit: function() {
      var canvas = Module['canvas'], wanted = TolvaneScreen.wanted;
      var border = canvas.offsetWidth - canvas.clientWidth;
      var room = canvas.parentNode.clientWidth - border;
      var scale = room > 0 && room < wanted[0] ? room / wanted[0] : 1;
      var width = Math.max(1, Math.floor(wanted[0] * scale));
      var height = Math.max(1, Math.floor(wanted[1] * scale));
      var density = window.devicePixelRatio || 1;
      var changed = width != TolvaneScreen.window[0] || height != TolvaneScreen.window[1] ||
                    density != TolvaneScreen.density;
      TolvaneScreen.window = [width, height];
      TolvaneScreen.density = density;
      TolvaneLines.width = TolvaneLines.asked * density;
      canvas.style.width = width + 'px';
      canvas.style.height = height + 'px';
      var pixels = [Math.round(width * density), Math.round(height * density)];
      if (canvas.width != pixels[0]) canvas.width = pixels[0];
      if (canvas.height != pixels[1]) canvas.height = pixels[1];
      if (Module['onWindowFit']) Module['onWindowFit'](wanted.slice(), TolvaneScreen.window.slice());
      return changed;
    },

    // Tells the program its window's size, as GLUT does, and redraws.
    reshape: function() {
      var size = TolvaneScreen.window;
      Browser.resizeListeners.forEach(function(listener) { listener(size[0], size[1]); });
      _glutPostRedisplay();
    },

    // Once the program runs: a stage that grows or shrinks (the window
    // resized, a phone turned) or a new density (a zoom, another screen)
    // is a resize for the program.
    observer: null,
    densityChanged: null,
    watch: function() {
      var again = function() {
        if (TolvaneScreen.fit() && GLUT.reshapeFunc) TolvaneScreen.reshape();
      };
      if (typeof ResizeObserver == 'function') {
        TolvaneScreen.observer = new ResizeObserver(again);
        TolvaneScreen.observer.observe(Module['canvas'].parentNode);
      } else {
        window.addEventListener('resize', again);
      }
      // One query for the density there is, made again at each change;
      // kept here, since a query nothing holds may be collected.
      var density = function() {
        var query = matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
        TolvaneScreen.densityQuery = query;
        TolvaneScreen.densityChanged = function changed() {
          query.removeEventListener('change', changed);
          again();
          setTimeout(density, 0);
        };
        query.addEventListener('change', TolvaneScreen.densityChanged);
      };
      density();
    },

    // Before the page starts again: the old drawing's watchers outlive its
    // document, and would resize the new one.
    unwatch: function() {
      if (TolvaneScreen.observer) TolvaneScreen.observer.disconnect();
      if (TolvaneScreen.densityQuery) {
        TolvaneScreen.densityQuery.removeEventListener('change', TolvaneScreen.densityChanged);
      }
    }
  }
});
