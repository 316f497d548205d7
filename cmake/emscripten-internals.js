// Run by node as the web build is configured: names each Emscripten internal
// that the page's layer relies on (web/start.js's reliedOn and runtime) and
// that the Emscripten at SRC_DIR has nowhere in its JavaScript sources, one
// line each. The page checks the same as it starts; this says it sooner.
// Usage: node emscripten-internals.js SRC_DIR START_JS
'use strict';
const fs = require('fs');
const path = require('path');

const [srcDir, startJs] = process.argv.slice(2);

// The layer's table, as its library file defines it.
global.LibraryManager = { library: {} };
global.mergeInto = (library, entries) => Object.assign(library, entries);
require(path.resolve(startJs));
const start = LibraryManager.library.$TolvaneStart;

// Every word of Emscripten's own JavaScript, its libraries and runtime.
const words = new Set();
const read = (dir) => {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const file = path.join(dir, entry.name);
    if (entry.isDirectory()) read(file);
    else if (/\.m?js$/.test(entry.name)) {
      for (const word of fs.readFileSync(file, 'utf8').match(/[A-Za-z_$][\w$]*/g) || []) {
        words.add(word);
      }
    }
  }
};
read(srcDir);

const lacking = [];
for (const [object, fields] of Object.entries(start.reliedOn)) {
  for (const field of fields) {
    if (!words.has(object) || !words.has(field)) lacking.push(`${object}.${field}`);
  }
}
// A runtime check needs one of the names it tests with typeof.
for (const [what, test] of Object.entries(start.runtime)) {
  const names = String(test).match(/typeof (\w+)/g).map((t) => t.slice(7));
  if (!names.some((name) => words.has(name))) lacking.push(what);
}
lacking.forEach((name) => console.log(name));
