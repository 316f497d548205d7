// The web page's own layer around Emscripten's GLUT and GL emulation: the
// window title becomes the page's, Escape ends the program as on a desktop,
// the page can resize the drawing area, lines wider than a pixel are drawn
// as the desktop's GL draws them, since WebGL draws only 1-pixel lines, and a
// frame's primitives are drawn together, in one upload and one draw. The
// program's own code, and so the WebAssembly module, stays as it is.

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

  $TolvanePage__deps: ['$GLUT', 'glutReshapeWindow', '$TolvaneBatch'],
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
  glLineWidth__deps: ['$TolvaneLines', '$TolvaneBatch'],
  glLineWidth: function(width) {
    TolvaneBatch.flush();
    TolvaneLines.width = width;
    GLctx.lineWidth(width);
  },
  glViewport__deps: ['$TolvaneLines', '$TolvaneBatch'],
  glViewport: function(x, y, width, height) {
    TolvaneBatch.flush();
    TolvaneLines.viewport = [x, y, width, height];
    GLctx.viewport(x, y, width, height);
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
  // (TolvaneLines.clip), and their colours, and drawn in one upload and one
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
      if (!this.on || !(mode == 4 || mode == 5 || mode == 6 || wide) || !this.plain()) return false;
      var corners = wide ? TolvaneLines.loopCorners(this.positions()) : this.triangles(mode);
      if (corners === null) return false;
      this.add(corners);
      GLImmediate.disableBeginEndClientAttributes();
      GLImmediate.mode = -1;
      GLImmediate.enabledClientAttributes = GLImmediate.enabledClientAttributes_preBegin;
      GLImmediate.clientAttributes = GLImmediate.clientAttributes_preBegin;
      GLImmediate.currentRenderer = null;
      GLImmediate.modifiedClientAttributes = true;
      return true;
    },

    // Each vertex of the primitive: its position in clip space and its colour.
    positions: function() {
      var stride = GLImmediate.rendererComponentPointer;
      var position = GLImmediate.clientAttributes[GLImmediate.VERTEX].pointer;
      var coloured = GLImmediate.rendererComponents[GLImmediate.COLOR];
      var colour = coloured && GLImmediate.clientAttributes[GLImmediate.COLOR].pointer;
      var floats = GLImmediate.vertexData, bytes = GLImmediate.vertexDataU8;
      var count = GLImmediate.vertexCounter * 4 / stride, out = [];
      for (var i = 0; i < count; i++) {
        var p = (i * stride + position) >> 2, c = i * stride + colour;
        out.push({
          clip: TolvaneLines.clip(floats[p], floats[p + 1], floats[p + 2], floats[p + 3]),
          colour: coloured ? [bytes[c] / 255, bytes[c + 1] / 255, bytes[c + 2] / 255, bytes[c + 3] / 255]
                           : GLImmediate.clientColor
        });
      }
      return out;
    },

    // The triangles of a primitive of triangles, a strip or a fan, each kept
    // turned the way GL turns it.
    triangles: function(mode) {
      var v = this.positions(), out = [];
      for (var i = 0; i + 2 < v.length; i += (mode == 4 ? 3 : 1)) {
        if (mode == 4) out.push(v[i], v[i + 1], v[i + 2]);
        else if (mode == 6) out.push(v[0], v[i + 1], v[i + 2]);
        else if (i % 2) out.push(v[i + 1], v[i], v[i + 2]);
        else out.push(v[i], v[i + 1], v[i + 2]);
      }
      return out;
    },

    add: function(corners) {
      var needed = (this.count + corners.length) * 8;
      if (!this.data || needed > this.data.length) {
        var larger = new Float32Array(Math.max(this.data ? this.data.length * 2 : 8 * 32768, needed));
        if (this.data) larger.set(this.data);
        this.data = larger;
      }
      var data = this.data, at = this.count * 8;
      for (var i = 0; i < corners.length; i++, at += 8) {
        data.set(corners[i].clip, at);
        data.set(corners[i].colour, at + 4);
      }
      this.count += corners.length;
    },

    // Draws what has been gathered, with a shader that passes the clip-space
    // positions and colours on, and leaves GL as the emulation expects to
    // find it between its draws: no program, no array buffer, no attribute
    // arrays on.
    flush: function() {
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

    // The corners of the parallelograms of a wide loop through the points,
    // each with the colour of the point its segment starts from.
    loopCorners: function(points) {
      var count = points.length, vw = this.viewport[2], vh = this.viewport[3];
      var half = this.width / 2, out = [];
      for (var i = 0; i < count; i++) {
        var segment = this.nearClipped(points[i].clip, points[(i + 1) % count].clip);
        if (!segment) continue;
        var a = segment[0], b = segment[1];
        var dx = (b[0] / b[3] - a[0] / a[3]) * vw, dy = (b[1] / b[3] - a[1] / a[3]) * vh;
        // Half the width in normalized device units along the minor axis.
        var ox = 0, oy = 0;
        if (Math.abs(dx) >= Math.abs(dy)) oy = 2 * half / vh; else ox = 2 * half / vw;
        var corner = function(p, side) {
          return [p[0] + side * ox * p[3], p[1] + side * oy * p[3], p[2], p[3]];
        };
        var colour = points[i].colour;
        var a0 = corner(a, -1), a1 = corner(a, 1), b0 = corner(b, -1), b1 = corner(b, 1);
        [a0, a1, b1, a0, b1, b0].forEach(function(p) { out.push({ clip: p, colour: colour }); });
      }
      return out;
    },

    // Without the batch: the loop's vertices replaced by its parallelograms'
    // corners, drawn through the emulation's shader with identity matrices.
    widenLoop: function() {
      var data = GLImmediate.vertexData, stride = 4, points = [];
      for (var i = 0; i < GLImmediate.vertexCounter / stride; i++) {
        var v = i * stride;
        points.push({ clip: this.clip(data[v], data[v + 1], data[v + 2], data[v + 3]) });
      }
      var out = this.loopCorners(points);
      for (var i = 0; i < out.length; i++) {
        for (var c = 0; c < 4; c++) data[i * 4 + c] = out[i].clip[c];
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
