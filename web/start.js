// The page's layer, 3 of 5: the start and its failures. The page compiles
// the program's module itself and says why where it cannot start or draw, as
// a desktop program stops without a GL context; and it checks, as it starts,
// that the Emscripten it was built with has every internal the layer relies
// on, naming each one it lacks.
// Emscripten internals: those in reliedOn and runtime below, which the
// build checks in Emscripten's sources too (cmake/web.cmake); GLUT's window
// made with Browser.createContext, as the library's glutCreateWindow makes
// it; Module.instantiateWasm; and the exit convention, EXITSTATUS set and
// 'unwind' thrown, which the runtime takes as a normal end.

mergeInto(LibraryManager.library, {
  // GLUT's window is the page's canvas; its title is the page's. Where the
  // page cannot draw, it says why, and the program stops there.
  glutCreateWindow__deps: ['$Browser', '$TolvaneStart'],
  glutCreateWindow: function(name) {
    document.title = UTF8ToString(name);
    var attributes = {
      antialias: false,
      depth: (GLUT.initDisplayMode & 0x0010 /* GLUT_DEPTH */) != 0,
      stencil: false,
      alpha: false,
      // Kept after each frame, so that the page can copy the drawing to
      // print it.
      preserveDrawingBuffer: true
    };
    if (typeof WebGLRenderingContext !== 'undefined') {
      Module.ctx = Browser.createContext(Module['canvas'], true, true, attributes);
    }
    var missing = Module.ctx ? TolvaneStart.missing(['GLImmediate', 'GLEmulation']) : [];
    if (!Module.ctx) {
      TolvaneStart.stop(typeof WebGLRenderingContext === 'undefined' ?
          'This page needs WebGL, which this browser has switched off.' :
          'This page needs WebGL, and this browser could not make a WebGL context for it: ' +
          'its graphics may be switched off, blocked or busy.');
    } else if (missing.length) {
      TolvaneStart.stop('This page cannot draw: it was built with an Emscripten whose GL ' +
                        'emulation lacks what the page relies on (' + missing.join(', ') + ').');
    }
    return 1;
  },

  $TolvaneStart__deps: ['$GLUT', '$Browser'],
  $TolvaneStart: {
    // The state of Emscripten's objects that the layer reads and writes, by
    // object. GLUT's and the browser glue's are there as the page loads; the
    // GL emulation has all of its own once the context is made.
    reliedOn: {
      GLUT: ['onKeydown', 'touchHandler', 'initWindowWidth', 'initWindowHeight',
             'initDisplayMode', 'keyboardFunc', 'specialFunc', 'reshapeFunc', 'displayFunc'],
      Browser: ['createContext', 'resizeListeners'],
      GLImmediate: ['mode', 'vertexCounter', 'vertexData', 'vertexDataU8', 'tempData', 'matrix',
                    'matrixVersion', 'matricesModified', 'matrixLib', 'rendererComponents',
                    'rendererComponentPointer', 'clientAttributes', 'enabledClientAttributes',
                    'clientColor', 'NUM_ATTRIBUTES', 'MAX_TEXTURES', 'VERTEX', 'COLOR',
                    'TexEnvJIT', 'disableBeginEndClientAttributes', 'lastRenderer',
                    'currentRenderer', 'modifiedClientAttributes', 'fixedFunctionProgram',
                    'lastArrayBuffer'],
      GLEmulation: ['fogEnabled', 'lightingEnabled', 'alphaTestEnabled', 'clipPlaneEnabled']
    },

    // What the layer reads that the emulation itself uses as the context is
    // made or as it draws, so that a runtime without them fails inside
    // Emscripten's own set-up before the layer could look: the build alone
    // checks them (cmake/web.cmake), fields of GL, and names.
    builtOn: {
      GL: ['currProgram'],
      names: ['GLctx']
    },

    // What the runtime has in its own scope, by what the page calls it, each
    // with its test. The module is embedded in the page as findWasmBinary's
    // bytes (Emscripten 4 on) or data: address (3.1.69), or as the data:
    // address in wasmBinaryFile (3.1.6).
    runtime: {
      'the module in the page (findWasmBinary or wasmBinaryFile)': function() {
        return typeof findWasmBinary == 'function' ||
               typeof wasmBinaryFile == 'string' && wasmBinaryFile.indexOf('data:') == 0;
      },
      'the calls after each frame (MainLoop.postMainLoop or Module.postMainLoop)': function() {
        return typeof MainLoop != 'undefined' ? Array.isArray(MainLoop.postMainLoop) :
               typeof Browser.mainLoop == 'object';
      },
      // $GLImmediateSetup is a dependency only, with no object of its own in
      // the page: what it gives the emulation is its matrices' library.
      'the setup of the emulation (GLImmediateSetup, giving GLImmediate.matrixLib)': function() {
        return typeof GLImmediate == 'object' && !!GLImmediate.matrixLib;
      },
      'the glEnd of the emulation, kept by the layer (tolvaneEmulatedGlEnd)': function() {
        return typeof tolvaneEmulatedGlEnd == 'function' && typeof _glEnd == 'function';
      },
      'the glRotated of the emulation (_glRotated)': function() {
        return typeof _glRotated == 'function';
      },
      'the exit convention (EXITSTATUS, and handleException taking unwind)': function() {
        try {
          EXITSTATUS;
        } catch (e) {
          return false;
        }
        return typeof handleException == 'function' && String(handleException).indexOf('unwind') >= 0;
      }
    },

    // The names of what the objects named lack of what the layer relies on.
    missing: function(objects) {
      var found = { GLUT: GLUT, Browser: Browser }, missing = [];
      if (typeof GLImmediate != 'undefined') found.GLImmediate = GLImmediate;
      if (typeof GLEmulation != 'undefined') found.GLEmulation = GLEmulation;
      objects.forEach(function(object) {
        TolvaneStart.reliedOn[object].forEach(function(name) {
          if (!found[object] || !(name in found[object])) missing.push(object + '.' + name);
        });
      });
      return missing;
    },

    // As the page loads, before the program starts: what the runtime and
    // GLUT lack. The program then never starts, and the page says why.
    refused: false,
    check: function() {
      var missing = TolvaneStart.missing(['GLUT', 'Browser']);
      for (var what in TolvaneStart.runtime) {
        if (!TolvaneStart.runtime[what]()) missing.push(what);
      }
      if (!missing.length) return true;
      TolvaneStart.refused = true;
      Module['instantiateWasm'] = function() { return {}; };
      TolvaneStart.fail('This page cannot start its program: it was built with an Emscripten ' +
                        'that lacks what the page relies on (' + missing.join(', ') + ').');
      return false;
    },

    // The page compiles the module itself rather than have the runtime fetch
    // its data: address, which a strict Content-Security-Policy refuses, and
    // says why where it cannot, instead of stopping with an uncaught error.
    instantiate: function(imports, receive) {
      if (typeof WebAssembly.instantiate != 'function') {
        TolvaneStart.fail('This page needs WebAssembly, which this browser has switched off.');
        return {};
      }
      var refused = false;
      var onViolation = function(event) {
        if (/eval/.test(event.blockedURI)) refused = true;
      };
      document.addEventListener('securitypolicyviolation', onViolation);
      WebAssembly.instantiate(TolvaneStart.module(), imports).then(function(result) {
        document.removeEventListener('securitypolicyviolation', onViolation);
        receive(result.instance, result.module);
      }, function(error) {
        // The report of a refusal may come a moment after the refusal.
        setTimeout(function() {
          document.removeEventListener('securitypolicyviolation', onViolation);
          refused = refused || /Content.Security.Policy|CSP/i.test(String(error));
          TolvaneStart.fail(refused ?
              "This page cannot start its program: the site's Content-Security-Policy does not " +
              "let it compile WebAssembly (its script-src needs 'wasm-unsafe-eval')." :
              'This page cannot start its program: its WebAssembly module did not compile (' +
              (error && error.message || error) + ').');
        }, 0);
      });
      return {};
    },

    // The module's bytes, as the runtime holds them in the page: bytes, or
    // a data: address to decode.
    module: function() {
      var held = typeof findWasmBinary == 'function' ? findWasmBinary() : wasmBinaryFile;
      if (typeof held != 'string') return new Uint8Array(held);
      var binary = atob(held.slice(held.indexOf(',') + 1)), bytes = new Uint8Array(binary.length);
      for (var k = 0; k < binary.length; k++) bytes[k] = binary.charCodeAt(k);
      return bytes;
    },

    // Ends the program before it draws, with status 1 and the message.
    stop: function(message) {
      TolvaneStart.fail(message);
      throw 'unwind';
    },
    fail: function(message) {
      EXITSTATUS = 1;
      TolvanePage.end(1, message);
    }
  }
});
