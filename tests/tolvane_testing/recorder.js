// Run in the page before anything of its own: wraps the WebAssembly module's
// imports as the page instantiates it, and records every gl, glu and glut call
// the program makes, with its values, in window.tolvaneCalls. The calls the
// page's own layer makes inside them are not the program's and are not seen.
// With window.tolvaneKeepCalls false beforehand, it keeps none and wraps only
// the swap. It counts the swaps in window.tolvaneSwapCount, and after each,
// once the layer has drawn the frame, calls the functions in
// window.tolvaneAfterSwap, for the soak and the benchmark.
// It keeps what the page says on its console and any error it does not
// catch in window.tolvaneConsole.
(function () {
  // Once a window: a page that starts again in place may run this again.
  if (window.tolvaneCalls) return;
  var keep = window.tolvaneKeepCalls !== false;
  window.tolvaneCalls = [];
  window.tolvaneSwapCount = 0;
  window.tolvaneAfterSwap = [];
  window.tolvaneConsole = [];
  ["log", "info", "warn", "error"].forEach(function (level) {
    var original = console[level];
    console[level] = function () {
      window.tolvaneConsole.push([level, Array.prototype.map.call(arguments, String).join(" ")]);
      return original.apply(console, arguments);
    };
  });
  window.addEventListener("error", function (event) {
    window.tolvaneConsole.push(["uncaught", String(event.message)]);
  });
  window.addEventListener("unhandledrejection", function (event) {
    window.tolvaneConsole.push(["uncaught", String(event.reason)]);
  });
  // The build shortens the import names; the page's own table of imports
  // ("a": _glVertex3f, "x": _emscripten_glEnable) says which function each
  // short name stands for. The JavaScript function behind it will not do:
  // the library may serve glTranslatef with glTranslated's.
  function importNames() {
    var names = {}, table = /(?:asmLibraryArg|wasmImports)\s*=\s*\{([^}]*)\}/;
    for (var i = 0; i < document.scripts.length; i++) {
      var found = table.exec(document.scripts[i].textContent);
      if (!found) continue;
      found[1].split(",").forEach(function (entry) {
        var pair = /^\s*(?:\/\*.*?\*\/\s*)?"?([\w$]+)"?\s*:\s*_([\w$]+)\s*$/.exec(entry);
        if (pair) names[pair[1]] = pair[2].replace(/^emscripten_/, "");
      });
    }
    return names;
  }
  function wrapImports(imports) {
    var names = importNames();
    if (!Object.keys(names).length) {
      window.tolvaneRecorderProblem = "the page's table of imports was not found";
    }
    for (var module in imports) {
      var functions = imports[module];
      Object.keys(functions).forEach(function (key) {
        var original = functions[key], name = names[key] || "";
        if (typeof original !== "function" || !/^glu?t?[A-Z]/.test(name)) return;
        if (name === "glutSwapBuffers") {
          functions[key] = function () {
            if (keep) window.tolvaneCalls.push([name, []]);
            original.apply(this, arguments);
            window.tolvaneSwapCount++;
            window.tolvaneAfterSwap.forEach(function (after) { after(); });
          };
        } else if (keep) {
          functions[key] = function () {
            window.tolvaneCalls.push([name, Array.prototype.slice.call(arguments)]);
            return original.apply(this, arguments);
          };
        }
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
