// The web page's own layer around Emscripten's GLUT and GL emulation: the
// page starts the program's module itself and says why where it cannot,
// the window title becomes the page's, Escape ends the program as on a
// desktop, the keys that work the page stay the page's, the drawing fits
// the page and has the screen's own pixels, the page can resize it and is
// told the view each frame shows, a lost GL context brings the same view
// back, lines wider than a pixel are drawn as the desktop's GL draws them,
// since WebGL draws only 1-pixel lines, and a frame's primitives are drawn
// together, in one upload and one draw. The program's own code, and so the
// WebAssembly module, stays as it is.

// Every gl, glu and glut call but those that make up a primitive first draws
// the primitives gathered so far, since it may change what the next ones draw
// (matrices, the viewport, enables, clears, the swap) or read what the last
// ones drew. The calls are wrapped here, as the page is built; those this
// layer defines below draw the gathered primitives themselves where needed.
(function() {
  var library = LibraryManager.library;
  var primitive = /^gl(Begin|End|Vertex|Color|Normal|TexCoord|MultiTexCoord|EdgeFlag)([0-9A-Z]|$)/;
  Object.keys(library).forEach(function(name) {
    var original = library[name];
    if (!/^glu?t?[A-Z][A-Za-z0-9]*$/.test(name) || primitive.test(name) ||
        typeof original !== 'function') {
      return;
    }
    var unbatched = 'tolvaneUnbatched_' + name;
    ['', '__deps', '__sig', '__proxy'].forEach(function(suffix) {
      if (library[name + suffix] !== undefined) library[unbatched + suffix] = library[name + suffix];
    });
    var args = [];
    for (var i = 0; i < original.length; i++) args.push('a' + i);
    library[name] = new Function(args.join(','), 'TolvaneBatch.flush(); return _' + unbatched +
                                 '(' + args.join(',') + ');');
    library[name + '__deps'] = ['$TolvaneBatch', unbatched];
  });
})();

mergeInto(LibraryManager.library, {
  // GLUT's window is the page's canvas; its title is the page's. Where the
  // page cannot draw, it says why, and the program stops there, as a
  // desktop program stops without a GL context.
  glutCreateWindow__deps: ['$Browser', '$TolvanePage'],
  glutCreateWindow: function(name) {
    document.title = UTF8ToString(name);
    var attributes = {
      antialias: false,
      depth: (GLUT.initDisplayMode & 0x0010 /* GLUT_DEPTH */) != 0,
      stencil: false,
      alpha: false
    };
    if (typeof WebGLRenderingContext !== 'undefined') {
      Module.ctx = Browser.createContext(Module['canvas'], true, true, attributes);
    }
    var missing = Module.ctx ? TolvanePage.missingState() : [];
    if (!Module.ctx) {
      TolvanePage.stop(typeof WebGLRenderingContext === 'undefined' ?
          'This page needs WebGL, which this browser has switched off.' :
          'This page needs WebGL, and this browser could not make a WebGL context for it: ' +
          'its graphics may be switched off, blocked or busy.');
    } else if (missing.length) {
      TolvanePage.stop('This page cannot draw: it was built with an Emscripten whose GL ' +
                       'emulation lacks what the page relies on (' + missing.join(', ') + ').');
    }
    return 1;
  },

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

  // exit(), from the Escape key: GLUT hears no more keys or sizes, and the
  // page says that the program has ended. Without this the runtime stays up
  // and the program keeps answering keys.
  exit__deps: ['$TolvanePage'],
  exit: function(status) {
    EXITSTATUS = status;
    TolvanePage.end(status);
    throw 'unwind';
  },

  $TolvanePage__deps: ['$GLUT', 'glutReshapeWindow', '$TolvaneBatch', '$TolvaneScreen'],
  $TolvanePage__postset: 'TolvanePage.init();',
  $TolvanePage: {
    init: function() {
      TolvaneBatch.on = !/[?&]unbatched\b/.test(location.search);
      // A frame that neither swaps nor flushes still shows what it drew.
      var postMainLoop = Module['postMainLoop'];
      Module['postMainLoop'] = function() {
        TolvaneBatch.flush();
        if (postMainLoop) postMainLoop();
      };
      // exit() unwinds out of the key handler, which is no error. The keys
      // that work the page itself never reach the program.
      var onKeydown = GLUT.onKeydown;
      GLUT.onKeydown = function(event) {
        if (TolvanePage.forThePage(event) || TolvanePage.lost) return;
        if (!TolvanePage.ended) TolvanePage.keep([event.keyCode, event.shiftKey ? 1 : 0]);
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
        if (TolvanePage.ended || TolvanePage.lost) return;
        TolvanePage.keep(['size', width, height]);
        _glutReshapeWindow(width, height);
      };
      // The size the program sees its window at, in CSS pixels.
      Module['tolvaneWindowSize'] = function() { return TolvaneScreen.window.slice(); };
      Module['tolvaneStartAgain'] = TolvanePage.startAgain;
      Module['instantiateWasm'] = TolvanePage.instantiate;
      TolvanePage.watchContext(Module['canvas']);
      var replay = /^#replay=(.*)$/.exec(location.hash);
      if (replay) {
        TolvanePage.replaying = JSON.parse(decodeURIComponent(replay[1]));
        history.replaceState(null, '', location.pathname + location.search);
      }
    },

    // The program's module is in the page, as a data: address in its
    // script. The page compiles it itself rather than have the runtime fetch
    // that address, which a strict Content-Security-Policy refuses, and says
    // why where it cannot, instead of stopping with an uncaught error.
    instantiate: function(imports, receive) {
      if (typeof WebAssembly.instantiate != 'function') {
        TolvanePage.fail('This page needs WebAssembly, which this browser has switched off.');
        return {};
      }
      var refused = false;
      var onViolation = function(event) {
        if (/eval/.test(event.blockedURI)) refused = true;
      };
      document.addEventListener('securitypolicyviolation', onViolation);
      WebAssembly.instantiate(TolvanePage.module(), imports).then(function(result) {
        document.removeEventListener('securitypolicyviolation', onViolation);
        receive(result.instance, result.module);
      }, function(error) {
        // The report of a refusal may come a moment after the refusal.
        setTimeout(function() {
          document.removeEventListener('securitypolicyviolation', onViolation);
          refused = refused || /Content.Security.Policy|CSP/i.test(String(error));
          TolvanePage.fail(refused ?
              "This page cannot start its program: the site's Content-Security-Policy does not " +
              "let it compile WebAssembly (its script-src needs 'wasm-unsafe-eval')." :
              'This page cannot start its program: its WebAssembly module did not compile (' +
              (error && error.message || error) + ').');
        }, 0);
      });
      return {};
    },

    // The module's bytes, from the data: address in the page's script.
    module: function() {
      var address = /data:application\/octet-stream;base64,([A-Za-z0-9+\/=]+)/;
      for (var i = 0; i < document.scripts.length; i++) {
        var found = address.exec(document.scripts[i].textContent);
        if (!found) continue;
        var binary = atob(found[1]), bytes = new Uint8Array(binary.length);
        for (var k = 0; k < binary.length; k++) bytes[k] = binary.charCodeAt(k);
        return bytes;
      }
      return new Uint8Array(0);
    },

    // A lost GL context (a GPU reset, a phone short of memory): the page
    // says so and the controls wait; cancelling the event is what lets the
    // browser give the context back. Nothing drawn survives a loss, so the
    // page then starts again and gives the program the keys and sizes it
    // had, which bring back the same view; if the context does not come back
    // within three seconds, the page offers to do that.
    lost: false,
    lostTimer: 0,
    watchContext: function(canvas) {
      canvas.addEventListener('webglcontextlost', function(event) {
        event.preventDefault();
        if (TolvanePage.ended) return;
        TolvanePage.lost = true;
        if (Module['onContextLost']) Module['onContextLost']();
        TolvanePage.lostTimer = setTimeout(function() {
          if (Module['onContextGone']) Module['onContextGone']();
        }, 3000);
      }, false);
      canvas.addEventListener('webglcontextrestored', function() {
        clearTimeout(TolvanePage.lostTimer);
        TolvanePage.startAgain();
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
      TolvanePage.given.push(entry);
    },
    reach: function(view) {
      var reached = TolvanePage.reached, size = TolvaneScreen.wanted;
      var state = view[0] + ',' + view[1] + ',' + size[0] + ',' + size[1];
      var at = reached[state];
      if (at === undefined) {
        reached[state] = TolvanePage.given.length;
      } else if (at < TolvanePage.given.length) {
        TolvanePage.given.length = at;
        for (var other in reached) if (reached[other] > at) delete reached[other];
      }
    },
    startAgain: function() {
      history.replaceState(null, '', location.pathname + location.search + '#replay=' +
                           encodeURIComponent(JSON.stringify(TolvanePage.given)));
      location.reload();
    },
    // Given again once the program has drawn its first frame.
    replaying: null,
    replay: function() {
      var given = TolvanePage.replaying;
      TolvanePage.replaying = null;
      given.forEach(function(entry) {
        if (entry[0] === 'size') {
          Module['tolvaneResize'](entry[1], entry[2]);
        } else {
          Module['tolvaneKey'](entry[0], entry[1]);
        }
      });
    },

    // Tab and Shift+Tab move the focus; what is typed into a field goes
    // into it; Enter and Space press the focused button or follow the
    // focused link. Every other key is the program's, wherever the focus is.
    forThePage: function(event) {
      var target = event.target, tag = target && target.tagName;
      return event.keyCode == 9 || tag == 'INPUT' ||
             (event.keyCode == 13 || event.keyCode == 32) && (tag == 'BUTTON' || tag == 'A');
    },

    // The view each frame draws, from its two turns (about X, then about Y),
    // told to the page once it has stayed the same for half a second: a
    // screen reader hears where a run of keys ended, not every frame.
    turnAboutX: null,
    view: null,
    viewTimer: 0,
    turned: function(angle, x, y, z) {
      if (x == 1 && y == 0 && z == 0) {
        TolvanePage.turnAboutX = angle;
        return;
      }
      if (x != 0 || y != 1 || z != 0 || TolvanePage.turnAboutX === null) return;
      var view = [TolvanePage.turnAboutX, angle], first = !TolvanePage.view;
      TolvanePage.turnAboutX = null;
      TolvanePage.reach(view);
      if (!first && view[0] == TolvanePage.view[0] && view[1] == TolvanePage.view[1]) return;
      TolvanePage.view = view;
      clearTimeout(TolvanePage.viewTimer);
      var tell = function() {
        if (Module['onViewChange']) Module['onViewChange'](view[0], view[1], first);
      };
      if (first) tell(); else TolvanePage.viewTimer = setTimeout(tell, 500);
      if (first && TolvanePage.replaying) setTimeout(TolvanePage.replay, 0);
    },

    ended: false,
    end: function(status, message) {
      TolvanePage.ended = true;
      GLUT.keyboardFunc = 0;
      GLUT.specialFunc = 0;
      GLUT.reshapeFunc = 0;
      GLUT.displayFunc = 0;
      if (Module['onProgramEnd']) Module['onProgramEnd'](status, message);
    },

    // Ends the program before it draws, with status 1 and the message.
    stop: function(message) {
      TolvanePage.fail(message);
      throw 'unwind';
    },
    fail: function(message) {
      EXITSTATUS = 1;
      TolvanePage.end(1, message);
    },

    // The emulation's state that this layer reads and writes, by object; the
    // emulation has it all once the context is made.
    reliedOn: {
      GLImmediate: ['mode', 'vertexCounter', 'vertexData', 'vertexDataU8', 'tempData', 'matrix',
                    'matrixVersion', 'matricesModified', 'matrixLib', 'rendererComponents',
                    'rendererComponentPointer', 'clientAttributes', 'enabledClientAttributes',
                    'clientColor', 'NUM_ATTRIBUTES', 'MAX_TEXTURES', 'VERTEX', 'COLOR',
                    'TexEnvJIT', 'disableBeginEndClientAttributes', 'lastRenderer',
                    'currentRenderer', 'modifiedClientAttributes', 'fixedFunctionProgram',
                    'lastArrayBuffer'],
      GLEmulation: ['fogEnabled', 'lightingEnabled', 'alphaTestEnabled', 'clipPlaneEnabled']
    },

    // The names of what it relies on that the emulation does not have.
    missingState: function() {
      var objects = { GLImmediate: GLImmediate, GLEmulation: GLEmulation }, missing = [];
      for (var object in TolvanePage.reliedOn) {
        TolvanePage.reliedOn[object].forEach(function(name) {
          if (!(name in objects[object])) missing.push(object + '.' + name);
        });
      }
      return missing;
    }
  },

  // The turns of each frame tell the page the view it shows. The emulation
  // serves glRotatef with glRotated, which draws what is gathered first.
  glRotatef__deps: ['$TolvanePage', 'glRotated'],
  glRotatef: function(angle, x, y, z) {
    TolvanePage.turned(angle, x, y, z);
    _glRotated(angle, x, y, z);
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
    // as its widest, and the window fits the room that leaves.
    want: function(width, height) {
      TolvaneScreen.wanted = [width, height];
      var stage = Module['canvas'].parentNode;
      stage.style.setProperty('--width', width);
      stage.style.setProperty('--height', height);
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
    watch: function() {
      var again = function() {
        if (TolvaneScreen.fit() && GLUT.reshapeFunc) TolvaneScreen.reshape();
      };
      if (typeof ResizeObserver == 'function') {
        new ResizeObserver(again).observe(Module['canvas'].parentNode);
      } else {
        window.addEventListener('resize', again);
      }
      // One query for the density there is, made again at each change;
      // kept here, since a query nothing holds may be collected.
      var density = function() {
        var query = matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
        TolvaneScreen.densityQuery = query;
        query.addEventListener('change', function changed() {
          query.removeEventListener('change', changed);
          again();
          setTimeout(density, 0);
        });
      };
      density();
    }
  },

  // The emulation's glBegin, but for new arrays and objects for every
  // primitive (1,058 a frame), which the collector then has to take back:
  // this one keeps one set and resets it, since primitives do not nest.
  glBegin__deps: ['$GLImmediateSetup', '$TolvaneBatch'],
  glBegin: function(mode) {
    var kept = TolvaneBatch.begin;
    if (!kept || kept.attributes.length != GLImmediate.clientAttributes.length) {
      kept = TolvaneBatch.begin = { enabled: [], attributes: [], components: [] };
      for (var i = 0; i < GLImmediate.clientAttributes.length; i++) kept.attributes.push({});
    }
    GLImmediate.enabledClientAttributes_preBegin = GLImmediate.enabledClientAttributes;
    kept.enabled.length = 0;
    GLImmediate.enabledClientAttributes = kept.enabled;
    GLImmediate.clientAttributes_preBegin = GLImmediate.clientAttributes;
    GLImmediate.clientAttributes = kept.attributes;
    GLImmediate.mode = mode;
    GLImmediate.vertexCounter = 0;
    for (var i = 0; i < GLImmediate.NUM_ATTRIBUTES; i++) kept.components[i] = 0;
    GLImmediate.rendererComponents = kept.components;
    GLImmediate.rendererComponentPointer = 0;
    GLImmediate.vertexData = GLImmediate.tempData;
  },

  // The emulation's own glEnd, kept under another name for the one below.
  $tolvaneEmulatedGlEnd: LibraryManager.library.glEnd,
  glEnd__deps: ['$tolvaneEmulatedGlEnd', '$TolvaneLines', '$TolvaneBatch'],
  glEnd: function() {
    if (TolvaneBatch.gather()) return;
    // What the batch cannot take goes through the emulation, after what the
    // batch holds.
    TolvaneBatch.flush();
    if (GLImmediate.mode != 2 /* GL_LINE_LOOP */ || TolvaneLines.width <= 1 ||
        !TolvaneLines.positionsOnly()) {
      tolvaneEmulatedGlEnd();
      return;
    }
    TolvaneLines.widenLoop();
    tolvaneEmulatedGlEnd();
    TolvaneLines.restoreMatrices();
  },

  // A frame's primitives, gathered at each glEnd as triangles with their
  // positions in clip space, worked out as the emulation's shader works them
  // (TolvaneLines.clipAll), and their colours, and drawn in one upload and one
  // draw when a call that is no part of a primitive comes. It takes
  // triangles, strips, fans and wide line loops with positions and, at most,
  // a colour for each vertex, while no fog, lighting, alpha test, clip plane
  // or texture is on; anything else goes through the emulation as before.
  // Drawn in the order they came, in one draw, the triangles give the
  // pixels the separate draws give. ?unbatched in the page's address turns
  // it off, for comparison.
  // GLImmediate and GLEmulation are there whenever a primitive is: naming
  // them here would tie the emulation's own order of definitions in a knot.
  $TolvaneBatch__deps: ['$TolvaneLines'],
  $TolvaneBatch: {
    on: true,  // set as the page starts (TolvanePage.init)
    begin: null,  // what glBegin keeps from one primitive to the next
    data: null,  // x, y, z, w, r, g, b, a for each vertex, made at the first primitive
    count: 0,
    program: null,
    buffer: null,

    // Whether the emulation would draw the primitive with its plainest
    // shader: positions, a colour, nothing else.
    plain: function() {
      var components = GLImmediate.rendererComponents;
      if (!components[GLImmediate.VERTEX] || GL.currProgram) return false;
      for (var i = 0; i < components.length; i++) {
        if (components[i] && i != GLImmediate.VERTEX && i != GLImmediate.COLOR) return false;
      }
      if (this.unaffected === null) this.unaffected = this.nothingOn();
      return this.unaffected;
    },

    // Whether no fog, lighting, alpha test, clip plane or texture is on;
    // kept in unaffected from one primitive to the next, since only a call
    // that is no part of a primitive can change it, and each flushes first.
    unaffected: null,
    nothingOn: function() {
      if (GLEmulation.fogEnabled || GLEmulation.lightingEnabled || GLEmulation.alphaTestEnabled ||
          GLEmulation.clipPlaneEnabled.indexOf(true) >= 0) {
        return false;
      }
      for (var unit = 0; unit < GLImmediate.MAX_TEXTURES; unit++) {
        if (GLImmediate.TexEnvJIT.getTexUnitType(unit)) return false;
      }
      return true;
    },

    // Takes the primitive that glEnd ends, if it can; does what the
    // emulation's glEnd does but for the drawing, and says whether it took it.
    gather: function() {
      var mode = GLImmediate.mode, wide = mode == 2 /* GL_LINE_LOOP */ && TolvaneLines.width > 1;
      if (!this.on || !(mode == 4 || mode == 5 || mode == 6 || wide) || !this.plain() ||
          wide && !TolvaneLines.positionsOnly()) {
        return false;
      }
      var count = this.load();
      if (wide) this.addLoop(count); else this.addTriangles(mode, count);
      GLImmediate.disableBeginEndClientAttributes();
      GLImmediate.mode = -1;
      GLImmediate.enabledClientAttributes = GLImmediate.enabledClientAttributes_preBegin;
      GLImmediate.clientAttributes = GLImmediate.clientAttributes_preBegin;
      GLImmediate.currentRenderer = null;
      GLImmediate.modifiedClientAttributes = true;
      return true;
    },

    clips: null,    // x, y, z, w in clip space for each vertex of the primitive
    colours: null,  // r, g, b, a for each

    // Reads the primitive's vertices into clips, in clip space, and colours;
    // returns how many there are.
    load: function() {
      var stride = GLImmediate.rendererComponentPointer;
      var position = GLImmediate.clientAttributes[GLImmediate.VERTEX].pointer;
      var coloured = GLImmediate.rendererComponents[GLImmediate.COLOR];
      var colour = coloured ? GLImmediate.clientAttributes[GLImmediate.COLOR].pointer : 0;
      var floats = GLImmediate.vertexData, bytes = GLImmediate.vertexDataU8;
      var count = GLImmediate.vertexCounter * 4 / stride;
      if (!this.clips || this.clips.length < count * 4) {
        this.clips = new Float64Array(count * 8);
        this.colours = new Float32Array(count * 8);
      }
      TolvaneLines.clipAll(floats, stride >> 2, position >> 2, count, this.clips);
      for (var i = 0; i < count; i++) {
        var c = i * stride + colour;
        for (var k = 0; k < 4; k++) {
          this.colours[i * 4 + k] = coloured ? bytes[c + k] / 255 : GLImmediate.clientColor[k];
        }
      }
      return count;
    },

    // Makes room for more vertices.
    reserve: function(more) {
      var needed = (this.count + more) * 8;
      if (this.data && needed <= this.data.length) return;
      var larger = new Float32Array(Math.max(this.data ? this.data.length * 2 : 8 * 32768, needed));
      if (this.data) larger.set(this.data);
      this.data = larger;
    },

    // Appends vertex i of the loaded ones.
    put: function(i) {
      var data = this.data, at = this.count * 8;
      for (var k = 0; k < 4; k++) {
        data[at + k] = this.clips[i * 4 + k];
        data[at + 4 + k] = this.colours[i * 4 + k];
      }
      this.count++;
    },

    // The triangles of a primitive of triangles, a strip or a fan, each kept
    // turned the way GL turns it.
    addTriangles: function(mode, count) {
      this.reserve(3 * count);
      for (var i = 0; i + 2 < count; i += (mode == 4 ? 3 : 1)) {
        if (mode == 6) { this.put(0); this.put(i + 1); this.put(i + 2); }
        else if (mode == 5 && i % 2) { this.put(i + 1); this.put(i); this.put(i + 2); }
        else { this.put(i); this.put(i + 1); this.put(i + 2); }
      }
    },

    // A wide loop's parallelograms, in the loop's one colour.
    addLoop: function(count) {
      this.reserve(6 * count);
      this.count += TolvaneLines.corners(this.clips, count, this.data, this.count * 8, 8, this.colours);
    },

    // Draws what has been gathered, with a shader that passes the clip-space
    // positions and colours on, and leaves GL as the emulation expects to
    // find it between its draws: no program, no array buffer, no attribute
    // arrays on.
    flush: function() {
      this.unaffected = null;
      if (!this.count) return;
      var gl = GLctx;
      if (GLImmediate.lastRenderer) GLImmediate.lastRenderer.cleanup();
      if (!this.program) this.setUp(gl);
      gl.useProgram(this.program);
      gl.bindBuffer(gl.ARRAY_BUFFER, this.buffer);
      gl.bufferData(gl.ARRAY_BUFFER, this.data.subarray(0, this.count * 8), gl.STREAM_DRAW);
      gl.vertexAttribPointer(0, 4, gl.FLOAT, false, 32, 0);
      gl.vertexAttribPointer(1, 4, gl.FLOAT, false, 32, 16);
      gl.enableVertexAttribArray(0);
      gl.enableVertexAttribArray(1);
      gl.drawArrays(gl.TRIANGLES, 0, this.count);
      gl.disableVertexAttribArray(0);
      gl.disableVertexAttribArray(1);
      gl.useProgram(null);
      GLImmediate.fixedFunctionProgram = 0;
      gl.bindBuffer(gl.ARRAY_BUFFER, null);
      GLImmediate.lastArrayBuffer = null;
      this.count = 0;
    },

    setUp: function(gl) {
      var shader = function(type, source) {
        var made = gl.createShader(type);
        gl.shaderSource(made, source);
        gl.compileShader(made);
        return made;
      };
      var program = gl.createProgram();
      gl.attachShader(program, shader(gl.VERTEX_SHADER,
        'attribute vec4 position; attribute vec4 colour; varying vec4 v_colour;' +
        'void main() { gl_Position = position; v_colour = colour; }'));
      gl.attachShader(program, shader(gl.FRAGMENT_SHADER,
        'precision highp float; varying vec4 v_colour;' +
        'void main() { gl_FragColor = v_colour; }'));
      gl.bindAttribLocation(program, 0, 'position');
      gl.bindAttribLocation(program, 1, 'colour');
      gl.linkProgram(program);
      this.program = program;
      this.buffer = gl.createBuffer();
    }
  },

  // A line loop wider than a pixel becomes triangles: each segment the
  // parallelogram that GL rasterizes for a wide line without smoothing,
  // reaching width / 2 pixels to either side along the minor axis (y for a
  // mostly horizontal segment, x for a mostly vertical one), with the depth
  // of the line's centre across the width, and no joins. The corners are
  // worked out in clip space, in single precision as the shader does, and
  // drawn through the emulation's own shader with identity matrices.
  $TolvaneLines: {
    asked: 1,  // the width the program asked for
    width: 1,  // the same in the canvas's pixels
    viewport: [0, 0, 0, 0],
    saved: null,
    identity: null,

    // The count vertices of data (x, y, z, w, every step floats from first
    // on) in clip space, four values each, to out: the modelview, then the
    // projection, in single precision as the emulation's shader works.
    clipAll: function(data, step, first, count, out) {
      var m = GLImmediate.matrix[0], p = GLImmediate.matrix[1], f = Math.fround;
      var m0 = f(m[0]), m1 = f(m[1]), m2 = f(m[2]), m3 = f(m[3]), m4 = f(m[4]), m5 = f(m[5]);
      var m6 = f(m[6]), m7 = f(m[7]), m8 = f(m[8]), m9 = f(m[9]), m10 = f(m[10]), m11 = f(m[11]);
      var m12 = f(m[12]), m13 = f(m[13]), m14 = f(m[14]), m15 = f(m[15]);
      var p0 = f(p[0]), p1 = f(p[1]), p2 = f(p[2]), p3 = f(p[3]), p4 = f(p[4]), p5 = f(p[5]);
      var p6 = f(p[6]), p7 = f(p[7]), p8 = f(p[8]), p9 = f(p[9]), p10 = f(p[10]), p11 = f(p[11]);
      var p12 = f(p[12]), p13 = f(p[13]), p14 = f(p[14]), p15 = f(p[15]);
      for (var i = 0, at = first, o = 0; i < count; i++, at += step, o += 4) {
        var x = data[at], y = data[at + 1], z = data[at + 2], w = data[at + 3];
        var e0 = f(f(f(f(m0 * x) + f(m4 * y)) + f(m8 * z)) + f(m12 * w));
        var e1 = f(f(f(f(m1 * x) + f(m5 * y)) + f(m9 * z)) + f(m13 * w));
        var e2 = f(f(f(f(m2 * x) + f(m6 * y)) + f(m10 * z)) + f(m14 * w));
        var e3 = f(f(f(f(m3 * x) + f(m7 * y)) + f(m11 * z)) + f(m15 * w));
        out[o] = f(f(f(f(p0 * e0) + f(p4 * e1)) + f(p8 * e2)) + f(p12 * e3));
        out[o + 1] = f(f(f(f(p1 * e0) + f(p5 * e1)) + f(p9 * e2)) + f(p13 * e3));
        out[o + 2] = f(f(f(f(p2 * e0) + f(p6 * e1)) + f(p10 * e2)) + f(p14 * e3));
        out[o + 3] = f(f(f(f(p3 * e0) + f(p7 * e1)) + f(p11 * e2)) + f(p15 * e3));
      }
    },
    ends: [0, 0, 0, 0, 0, 0, 0, 0],

    // Writes the ends of segment a-b of clips (clip-space points, four
    // values each) to ends, cut at the near plane (z >= -w); false where
    // nothing of it is in front of it.
    nearClipped: function(clips, a, b) {
      var ends = this.ends, da = clips[a + 2] + clips[a + 3], db = clips[b + 2] + clips[b + 3];
      if (da < 0 && db < 0) return false;
      var ta = da < 0 ? da / (da - db) : 0, tb = db < 0 ? db / (db - da) : 0;
      for (var i = 0; i < 4; i++) {
        ends[i] = clips[a + i] + (clips[b + i] - clips[a + i]) * ta;
        ends[4 + i] = clips[b + i] + (clips[a + i] - clips[b + i]) * tb;
      }
      return true;
    },

    // Only the vertices' positions, four floats each, are in the buffer: the
    // colour was set before glBegin.
    positionsOnly: function() {
      var components = GLImmediate.rendererComponents;
      for (var i = 0; i < components.length; i++) {
        if (components[i] && i != GLImmediate.VERTEX) return false;
      }
      return GLImmediate.rendererComponentPointer == 16;
    },

    // Writes the corners of the parallelograms of a wide loop through the
    // count clip-space points of clips to out, from at on, step values
    // apart, each followed by colour's four values if one is given; returns
    // how many it wrote.
    corners: function(clips, count, out, at, step, colour) {
      var vw = this.viewport[2], vh = this.viewport[3], half = this.width / 2, ends = this.ends;
      // Half the width in normalized device units, along y and along x.
      var alongY = 2 * half / vh, alongX = 2 * half / vw;
      var o = at;
      for (var i = 0; i < count; i++) {
        if (!this.nearClipped(clips, i * 4, ((i + 1) % count) * 4)) continue;
        var ax = ends[0], ay = ends[1], az = ends[2], aw = ends[3];
        var bx = ends[4], by = ends[5], bz = ends[6], bw = ends[7];
        var dx = (bx / bw - ax / aw) * vw, dy = (by / bw - ay / aw) * vh;
        // Along the minor axis: y for a mostly horizontal segment.
        var ox = 0, oy = 0;
        if (Math.abs(dx) >= Math.abs(dy)) oy = alongY; else ox = alongX;
        var oxa = ox * aw, oya = oy * aw, oxb = ox * bw, oyb = oy * bw;
        // a0, a1, b1, a0, b1, b0: each end, to one side and the other.
        this.corner(out, o, ax - oxa, ay - oya, az, aw, colour);
        this.corner(out, o + step, ax + oxa, ay + oya, az, aw, colour);
        this.corner(out, o + 2 * step, bx + oxb, by + oyb, bz, bw, colour);
        this.corner(out, o + 3 * step, ax - oxa, ay - oya, az, aw, colour);
        this.corner(out, o + 4 * step, bx + oxb, by + oyb, bz, bw, colour);
        this.corner(out, o + 5 * step, bx - oxb, by - oyb, bz, bw, colour);
        o += 6 * step;
      }
      return (o - at) / step;
    },

    corner: function(out, o, x, y, z, w, colour) {
      out[o] = x;
      out[o + 1] = y;
      out[o + 2] = z;
      out[o + 3] = w;
      if (colour) {
        out[o + 4] = colour[0];
        out[o + 5] = colour[1];
        out[o + 6] = colour[2];
        out[o + 7] = colour[3];
      }
    },

    // Without the batch: the loop's vertices replaced by its parallelograms'
    // corners, drawn through the emulation's shader with identity matrices.
    widenLoop: function() {
      var data = GLImmediate.vertexData, count = GLImmediate.vertexCounter / 4;
      var clips = new Float64Array(count * 4);
      this.clipAll(data, 4, 0, count, clips);
      GLImmediate.mode = 4 /* GL_TRIANGLES */;
      GLImmediate.vertexCounter = this.corners(clips, count, data, 0, 4) * 4;
      this.saved = [GLImmediate.matrix[0], GLImmediate.matrix[1]];
      if (!this.identity) {
        this.identity = GLImmediate.matrixLib.mat4.identity(GLImmediate.matrixLib.mat4.create());
      }
      GLImmediate.matrix[0] = this.identity;
      GLImmediate.matrix[1] = this.identity;
      this.touchMatrices();
    },

    restoreMatrices: function() {
      GLImmediate.matrix[0] = this.saved[0];
      GLImmediate.matrix[1] = this.saved[1];
      this.touchMatrices();
    },

    touchMatrices: function() {
      GLImmediate.matricesModified = true;
      GLImmediate.matrixVersion[0] = (GLImmediate.matrixVersion[0] + 1) | 0;
      GLImmediate.matrixVersion[1] = (GLImmediate.matrixVersion[1] + 1) | 0;
    }
  }
});
