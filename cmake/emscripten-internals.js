// Run by node as the web build is configured: names each Emscripten internal
// that the page's layer relies on (web/start.js's reliedOn, builtOn and
// runtime) and that the Emscripten at SRC_DIR does not define, one line each:
// a field of one of its library's objects must be a key of the object's
// literal, or be assigned to it; a name, or a runtime check's, must be one
// the sources have. The page checks reliedOn and runtime again as it
// starts; this says it sooner.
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

// Emscripten's own JavaScript, its libraries and runtime, each file's text.
const sources = [];
const read = (dir) => {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const file = path.join(dir, entry.name);
    if (entry.isDirectory()) read(file);
    else if (/\.m?js$/.test(entry.name)) sources.push(fs.readFileSync(file, 'utf8'));
  }
};
read(srcDir);
const words = new Set(sources.flatMap((text) => text.match(/[A-Za-z_$][\w$]*/g) || []));

// The keys of the object literal whose brace is at OPEN in TEXT, at its own
// level: a name, or a quoted one, before a colon, or before the brackets of
// a method. Strings, comments and the preprocessor's #-lines are passed over.
function keysOf(text, open) {
  const keys = [];
  let depth = 0, expectKey = false;
  for (let i = open; i < text.length; i++) {
    const c = text[i];
    if (c === '/' && text[i + 1] === '/') { i = text.indexOf('\n', i) - 1; if (i < 0) break; continue; }
    if (c === '/' && text[i + 1] === '*') { i = text.indexOf('*/', i + 2) + 1; continue; }
    if (c === '#' && text.lastIndexOf('\n', i - 1) === text.slice(0, i).search(/\n[ \t]*$/)) {
      i = text.indexOf('\n', i) - 1; continue;
    }
    if (c === "'" || c === '"' || c === '`') {
      let j = i + 1;
      while (j < text.length && text[j] !== c) j += text[j] === '\\' ? 2 : 1;
      if (expectKey && depth === 1 && /^\s*:/.test(text.slice(j + 1, j + 40))) keys.push(text.slice(i + 1, j));
      expectKey = false;
      i = j;
      continue;
    }
    if ('{[('.includes(c)) { depth++; expectKey = depth === 1; continue; }
    if ('}])'.includes(c)) { if (--depth === 0) break; expectKey = false; continue; }
    if (depth !== 1) continue;
    if (c === ',') { expectKey = true; continue; }
    if (/\s/.test(c)) continue;
    if (expectKey) {
      const key = /^(?:(?:get|set|async)\s+)?([A-Za-z_$][\w$]*)\s*([:(])/.exec(text.slice(i, i + 200));
      if (key) keys.push(key[1]);
      expectKey = false;
    }
  }
  return keys;
}

// The fields Emscripten gives one of its library's objects: the keys of
// its literal ($NAME: {...}), and what any of its sources assigns to it
// (NAME.field = ...); null where it defines no such object.
function definedFields(name) {
  let fields = null;
  const literal = new RegExp(`\\$${name}\\s*:\\s*\\{`);
  const assigned = new RegExp(`\\b${name}\\.([A-Za-z_$][\\w$]*)\\s*=(?!=)`, 'g');
  for (const text of sources) {
    const at = text.search(literal);
    if (at >= 0) fields = new Set([...(fields || []), ...keysOf(text, text.indexOf('{', at))]);
    for (const match of text.matchAll(assigned)) (fields = fields || new Set()).add(match[1]);
  }
  return fields;
}

// The fields of each object, and the bare names (builtOn's names), that
// Emscripten does not define.
const lacking = [];
for (const [object, fields] of [...Object.entries(start.reliedOn), ...Object.entries(start.builtOn)]) {
  if (object === 'names') {
    lacking.push(...fields.filter((name) => !words.has(name)));
    continue;
  }
  const defined = definedFields(object);
  for (const field of fields) {
    if (!defined || !defined.has(field)) lacking.push(`${object}.${field}`);
  }
}
// A runtime check needs one of the names it tests, with typeof or as a
// statement of its own in a try: a library function's by its name in the
// library (glRotated for _glRotated); the layer's own names (tolvane...)
// are not Emscripten's to have.
for (const [what, test] of Object.entries(start.runtime)) {
  const names = [...String(test).matchAll(/typeof (\w+)|^\s*(\w+);$/gm)]
    .map((found) => found[1] || found[2])
    .filter((name) => !/^tolvane/.test(name))
    .map((name) => (words.has(name) ? name : name.replace(/^_/, '')));
  if (!names.some((name) => words.has(name))) lacking.push(what);
}
lacking.forEach((name) => console.log(name));
