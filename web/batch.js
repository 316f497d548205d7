// The page's layer, 1 of 5: the batching and the wide lines. A frame's
// primitives are drawn together, in one upload and one draw, and lines wider
// than a pixel are drawn as the desktop's GL draws them, since WebGL draws
// only 1-pixel lines. Linked first, since it wraps the library's own gl,
// glu and glut calls before the other files define theirs.
// Emscripten internals: the GL emulation's GLImmediate and GLEmulation
// state (TolvaneStart.reliedOn names each field), GL.currProgram and GLctx
// (builtOn), the emulation's own glEnd and glRotated (runtime), and each
// library function's __deps, __sig and __proxy.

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
    // The copy is the library's own function under another name, so that
    // what it needs of the runtime's internals (MainLoop, from Emscripten 4
    // on) is the library's need, not this layer's: Emscripten marks what a
    // user's library sets, and warns of such needs in it.
    delete library[unbatched + '__user'];
    var args = [];
    for (var i = 0; i < original.length; i++) args.push('a' + i);
    library[name] = new Function(args.join(','), 'TolvaneBatch.flush(); return _' + unbatched +
                                 '(' + args.join(',') + ');');
    library[name + '__deps'] = ['$TolvaneBatch', unbatched];
  });
})();


mergeInto(LibraryManager.library, {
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
