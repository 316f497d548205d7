// The page's layer, 4 of 5: the GL context lost and given back. Nothing drawn
// survives a loss, so the page starts again and gives the program the keys
// and sizes it had, which bring back the same view.
// Emscripten internals: none; the program is given its keys and sizes
// through the page's own Module.tolvaneKey and Module.tolvaneResize
// (page.js).

mergeInto(LibraryManager.library, {
  // A lost GL context (a GPU reset, a phone short of memory): the page
  // says so and the controls wait; cancelling the event is what lets the
  // browser give the context back. If the context does not come back
  // within three seconds, the page offers to start again.
  $TolvaneContext__deps: ['$TolvaneScreen'],
  $TolvaneContext: {
    lost: false,
    lostTimer: 0,
    watch: function(canvas) {
      canvas.addEventListener('webglcontextlost', function(event) {
        event.preventDefault();
        if (TolvanePage.ended) return;
        TolvaneContext.lost = true;
        TolvanePage.untell();
        if (Module['onContextLost']) Module['onContextLost']();
        TolvaneContext.lostTimer = setTimeout(function() {
          if (Module['onContextGone']) Module['onContextGone']();
        }, 3000);
      }, false);
      canvas.addEventListener('webglcontextrestored', function() {
        clearTimeout(TolvaneContext.lostTimer);
        TolvaneContext.startAgain();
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
      TolvaneContext.given.push(entry);
    },
    reach: function(view) {
      var reached = TolvaneContext.reached, size = TolvaneScreen.wanted;
      var state = view[0] + ',' + view[1] + ',' + size[0] + ',' + size[1];
      var at = reached[state];
      if (at === undefined) {
        reached[state] = TolvaneContext.given.length;
      } else if (at < TolvaneContext.given.length) {
        TolvaneContext.given.length = at;
        for (var other in reached) if (reached[other] > at) delete reached[other];
      }
    },
    // Starts the page again, in the page itself: with what the program was
    // given, for the same view, or afresh, at its first view with only the
    // size the page was set to. The page's own state (where the focus was,
    // its fields and switch: Module.pageState) goes with it either way.
    // Nothing is asked of the network, so a page read offline starts again
    // too: the document is written again from the page as it came
    // (Module.pageSource, which runs the page's own script again), then
    // this layer's script is run in it. The window and what the scripts
    // made in it outlive the document: the names they made are emptied
    // first, as a page that loads finds them, and the layer's script runs
    // in a function of its own, whose names are its own however it
    // declares them (a script's let and const names cannot be declared
    // twice in one window). The old drawing's timers and watchers end.
    made: [],
    script: '',
    scriptAttributes: [],  // [name, value] of its element's, which the runtime may read
    startAgain: function(afresh) {
      var carried = { made: TolvaneContext.made, script: TolvaneContext.script,
                      scriptAttributes: TolvaneContext.scriptAttributes,
                      given: afresh === true ? TolvaneContext.sizesOnly() : TolvaneContext.given,
                      page: Module['pageState'] ? Module['pageState']() : null };
      var source = Module['pageSource'];
      clearTimeout(TolvaneContext.lostTimer);
      TolvanePage.untell();
      TolvaneScreen.unwatch();
      setTimeout(function() {
        carried.made.forEach(function(name) { window[name] = undefined; });
        window['tolvaneStartingAgain'] = carried;
        document.open();
        document.write(source);
        var layer = document.createElement('script');
        carried.scriptAttributes.forEach(function(attribute) {
          layer.setAttribute(attribute[0], attribute[1]);
        });
        layer.textContent = '(function (Module) {\n' + carried.script + '\n})(window.Module);';
        document.body.appendChild(layer);
        document.close();
      }, 0);
    },
    // The last size the page set, alone: what a fresh start keeps.
    sizesOnly: function() {
      var sizes = TolvaneContext.given.filter(function(entry) { return entry[0] === 'size'; });
      return sizes.slice(-1);
    },
    // As the page loads: what it is to start again from, if it is a start
    // again; this layer's script as the page holds it (its text, and its
    // element's attributes: Emscripten 6 finds its own script by its id);
    // and the names the page's scripts made in the window, which are those
    // there now (every global of a script is made as it starts) and not
    // before the page's first script (Module.windowNames).
    starting: function() {
      var carried = window['tolvaneStartingAgain'];
      delete window['tolvaneStartingAgain'];
      if (carried) {
        TolvaneContext.made = carried.made;
        TolvaneContext.script = carried.script;
        TolvaneContext.scriptAttributes = carried.scriptAttributes;
        TolvaneContext.give(carried.given, carried.page);
        return;
      }
      var script = document.currentScript;
      TolvaneContext.script = script.textContent;
      TolvaneContext.scriptAttributes = Array.prototype.map.call(script.attributes, function(attribute) {
        return [attribute.name, attribute.value];
      });
      var before = {};
      (Module['windowNames'] || []).forEach(function(name) { before[name] = true; });
      TolvaneContext.made = Object.keys(window).filter(function(name) { return !before[name]; });
      TolvaneContext.readReplay();
    },

    // What a page is to give the program, from its address (#replay=, which
    // the address then loses), for a replay of a run saved or sent. Only
    // what this page could have written there is taken: anything else
    // starts the program at its first view, with a line that says so.
    replaying: null,
    readReplay: function() {
      if (location.hash.indexOf('#replay=') != 0) return;
      var found = /^#replay=([^&]*)(?:&page=(.*))?$/.exec(location.hash), given = null, page = null;
      history.replaceState(null, '', location.pathname + location.search);
      try {
        given = JSON.parse(decodeURIComponent(found[1]));
        page = found[2] === undefined ? null : JSON.parse(decodeURIComponent(found[2]));
      } catch (e) {
        given = null;
      }
      TolvaneContext.give(given, page);
    },
    give: function(given, page) {
      given = TolvaneContext.checked(given);
      if (!given) {
        console.warn('The address holds no replay this page wrote: the program starts at its first view.');
        return;
      }
      TolvaneContext.replaying = given;
      if (Module['restorePageState']) Module['restorePageState'](page);
    },
    // The entries as the page keeps them, sizes held to the page's bounds;
    // null for anything else. Escape is never among them: a page whose
    // program has ended does not start again so.
    checked: function(given) {
      if (!Array.isArray(given)) return null;
      var bounds = Module['sizeBounds'] || [1, Infinity];
      var within = function(size) { return Math.min(Math.max(size, bounds[0]), bounds[1]); };
      var entries = [];
      for (var n = 0; n < given.length; n++) {
        var entry = given[n];
        if (!Array.isArray(entry) || entry.length != 3 && entry.length != 2) return null;
        if (entry.length == 3 && entry[0] === 'size' && Number.isInteger(entry[1]) &&
            Number.isInteger(entry[2])) {
          entries.push(['size', within(entry[1]), within(entry[2])]);
        } else if (entry.length == 2 && Number.isInteger(entry[0]) && entry[0] >= 0 &&
                   entry[0] < 256 && entry[0] != 27 && (entry[1] === 0 || entry[1] === 1)) {
          entries.push([entry[0], entry[1]]);
        } else {
          return null;
        }
      }
      return entries;
    },
    // Given again once the program has drawn its first frame.
    replay: function() {
      var given = TolvaneContext.replaying;
      TolvaneContext.replaying = null;
      given.forEach(function(entry) {
        if (entry[0] === 'size') {
          Module['tolvaneResize'](entry[1], entry[2]);
        } else {
          Module['tolvaneKey'](entry[0], entry[1]);
        }
      });
    }
  }
});
