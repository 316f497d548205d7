// The web page's own layer around Emscripten's GLUT and GL emulation: the
// window title becomes the page's, Escape ends the program as on a desktop,
// the page can resize the drawing area, and lines wider than a pixel are drawn
// as the desktop's GL draws them, since WebGL draws only 1-pixel lines. The
// program's own code, and so the WebAssembly module, stays as it is.

mergeInto(LibraryManager.library, {
  // GLUT's window is the page's canvas; its title is the page's.
  glutCreateWindow__deps: ['$Browser', '$TolvanePage'],
  glutCreateWindow: function(name) {
    document.title = UTF8ToString(name);
    var attributes = {
      antialias: false,
      depth: (GLUT.initDisplayMode & 0x0010 /* GLUT_DEPTH */) != 0,
      stencil: false,
      alpha: false
    };
    Module.ctx = Browser.createContext(Module['canvas'], true, true, attributes);
    return Module.ctx ? 1 : 0;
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

  $TolvanePage__deps: ['$GLUT', 'glutReshapeWindow'],
  $TolvanePage__postset: 'TolvanePage.init();',
  $TolvanePage: {
    init: function() {
      // exit() unwinds out of the key handler, which is no error.
      var onKeydown = GLUT.onKeydown;
      GLUT.onKeydown = function(event) {
        try {
          onKeydown(event);
        } catch (e) {
          if (e !== 'unwind') throw e;
        }
      };
      // The page's controls: a key by its key code, as the keyboard sends it,
      // and a new size for the drawing area, which GLUT passes to the
      // program's resize handler before it redraws.
      Module['tolvaneKey'] = function(keyCode) {
        GLUT.onKeydown({ keyCode: keyCode, preventDefault: function() {} });
      };
      Module['tolvaneResize'] = function(width, height) {
        if (!TolvanePage.ended) _glutReshapeWindow(width, height);
      };
    },
    ended: false,
    end: function(status) {
      TolvanePage.ended = true;
      GLUT.keyboardFunc = 0;
      GLUT.specialFunc = 0;
      GLUT.reshapeFunc = 0;
      GLUT.displayFunc = 0;
      if (Module['onProgramEnd']) Module['onProgramEnd'](status);
    }
  },

  // What the wide lines need to know: the width asked for, and the viewport.
  glLineWidth__deps: ['$TolvaneLines'],
  glLineWidth: function(width) {
    TolvaneLines.width = width;
    GLctx.lineWidth(width);
  },
  glViewport__deps: ['$TolvaneLines'],
  glViewport: function(x, y, width, height) {
    TolvaneLines.viewport = [x, y, width, height];
    GLctx.viewport(x, y, width, height);
  },

  // The emulation's own glEnd, kept under another name for the one below.
  $tolvaneEmulatedGlEnd: LibraryManager.library.glEnd,
  glEnd__deps: ['$tolvaneEmulatedGlEnd', '$TolvaneLines'],
  glEnd: function() {
    if (GLImmediate.mode != 2 /* GL_LINE_LOOP */ || TolvaneLines.width <= 1 ||
        !TolvaneLines.positionsOnly()) {
      tolvaneEmulatedGlEnd();
      return;
    }
    TolvaneLines.widenLoop();
    tolvaneEmulatedGlEnd();
    TolvaneLines.restoreMatrices();
  },

  // A line loop wider than a pixel becomes triangles: each segment the
  // parallelogram that GL rasterizes for a wide line without smoothing,
  // reaching width / 2 pixels to either side along the minor axis (y for a
  // mostly horizontal segment, x for a mostly vertical one), with the depth
  // of the line's centre across the width, and no joins. The corners are
  // worked out in clip space, in single precision as the shader does, and
  // drawn through the emulation's own shader with identity matrices.
  $TolvaneLines: {
    width: 1,
    viewport: [0, 0, 0, 0],
    saved: null,
    identity: null,

    clip: function(x, y, z, w) {
      var m = GLImmediate.matrix[0], p = GLImmediate.matrix[1], f = Math.fround;
      var eye = [0, 0, 0, 0], out = [0, 0, 0, 0];
      for (var row = 0; row < 4; row++) {
        eye[row] = f(f(f(f(f(m[row]) * x) + f(f(m[4 + row]) * y)) + f(f(m[8 + row]) * z))
                     + f(f(m[12 + row]) * w));
      }
      for (var row = 0; row < 4; row++) {
        out[row] = f(f(f(f(f(p[row]) * eye[0]) + f(f(p[4 + row]) * eye[1]))
                       + f(f(p[8 + row]) * eye[2])) + f(f(p[12 + row]) * eye[3]));
      }
      return out;
    },

    // The part of segment a-b in front of the near plane (z >= -w), or null.
    nearClipped: function(a, b) {
      var da = a[2] + a[3], db = b[2] + b[3];
      if (da < 0 && db < 0) return null;
      var towards = function(from, to, t) {
        return [0, 1, 2, 3].map(function(i) { return from[i] + (to[i] - from[i]) * t; });
      };
      if (da < 0) a = towards(a, b, da / (da - db));
      if (db < 0) b = towards(b, a, db / (db - da));
      return [a, b];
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

    widenLoop: function() {
      var data = GLImmediate.vertexData, stride = 4;
      var count = GLImmediate.vertexCounter / stride, points = [];
      for (var i = 0; i < count; i++) {
        var v = i * stride;
        points.push(this.clip(data[v], data[v + 1], data[v + 2], data[v + 3]));
      }
      var vw = this.viewport[2], vh = this.viewport[3], half = this.width / 2, out = [];
      for (var i = 0; i < count; i++) {
        var segment = this.nearClipped(points[i], points[(i + 1) % count]);
        if (!segment) continue;
        var a = segment[0], b = segment[1];
        var dx = (b[0] / b[3] - a[0] / a[3]) * vw, dy = (b[1] / b[3] - a[1] / a[3]) * vh;
        // Half the width in normalized device units along the minor axis.
        var ox = 0, oy = 0;
        if (Math.abs(dx) >= Math.abs(dy)) oy = 2 * half / vh; else ox = 2 * half / vw;
        var corner = function(p, side) {
          return [p[0] + side * ox * p[3], p[1] + side * oy * p[3], p[2], p[3]];
        };
        var a0 = corner(a, -1), a1 = corner(a, 1), b0 = corner(b, -1), b1 = corner(b, 1);
        out.push(a0, a1, b1, a0, b1, b0);
      }
      for (var i = 0; i < out.length; i++) {
        for (var c = 0; c < 4; c++) data[i * 4 + c] = out[i][c];
      }
      GLImmediate.mode = 4 /* GL_TRIANGLES */;
      GLImmediate.vertexCounter = out.length * 4;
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
