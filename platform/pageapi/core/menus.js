// Native menus built by the page: menus, submenus and their items, held by the shell under
// resource ids. A picked item calls its action; the shell reports picks as the event
// "menu-event" with { id } of the item as the payload.
function menusModule(kit, events) {
  var call = kit.call;
  var actions = new Map();
  var listening = null;

  function listenForPicks() {
    if (listening === null) {
      listening = events.listen('menu-event', function (e) {
        var id = e.payload && typeof e.payload === 'object' ? e.payload.id : undefined;
        var action = actions.get(id);
        if (typeof action === 'function') action(e.payload);
      }).catch(function (error) { listening = null; throw error; });
    }
    return listening;
  }

  // kind is the shell's name of the entry's kind: "Menu", "Submenu", "MenuItem", "Check", "Icon"
  // or "Predefined".
  function MenuEntry(answer, kind) {
    kit.Resource.call(this, answer.rid);
    Object.defineProperty(this, 'id', { value: answer.id, enumerable: true });
    Object.defineProperty(this, 'kind', { value: kind || answer.kind, enumerable: true });
  }
  MenuEntry.prototype = Object.create(kit.Resource.prototype);
  MenuEntry.prototype.constructor = MenuEntry;

  function on(entry, command, extra) {
    var args = { rid: entry.rid };
    if (extra) Object.keys(extra).forEach(function (k) { args[k] = extra[k]; });
    return call('menu/' + command, args);
  }
  function ridsOf(items) {
    var list = Array.isArray(items) ? items : [items];
    return list.map(function (item) {
      if (!item || typeof item.rid !== 'number') throw new TypeError('menu items are menu entries');
      return item.rid;
    });
  }
  // An absent id would clear the icon, so anything but an image or null is refused here.
  function iconRid(icon) {
    if (icon == null) return null;
    if (typeof icon.rid !== 'number') throw new TypeError('a menu icon is an image');
    return icon.rid;
  }
  function entryFrom(answer) { return answer === null ? null : new MenuEntry(answer); }
  function entriesFrom(answer) { return answer.map(entryFrom); }

  // Text, enabled state, accelerator: items, check items, icon items and submenus.
  MenuEntry.prototype.text = function () { return on(this, 'text'); };
  MenuEntry.prototype.setText = function (text) { return on(this, 'set_text', { text: String(text) }); };
  MenuEntry.prototype.isEnabled = function () { return on(this, 'is_enabled'); };
  MenuEntry.prototype.setEnabled = function (enabled) { return on(this, 'set_enabled', { enabled: !!enabled }); };
  MenuEntry.prototype.setAccelerator = function (accelerator) {
    return on(this, 'set_accelerator', { accelerator: accelerator == null ? null : String(accelerator) });
  };
  // Check items.
  MenuEntry.prototype.isChecked = function () { return on(this, 'is_checked'); };
  MenuEntry.prototype.setChecked = function (checked) { return on(this, 'set_checked', { checked: !!checked }); };
  // Icon items: an image of the images module, or null to take it away.
  MenuEntry.prototype.setIcon = function (icon) {
    try { return on(this, 'set_icon', { icon: iconRid(icon) }); } catch (e) { return Promise.reject(String(e)); }
  };
  // Menus and submenus.
  MenuEntry.prototype.append = function (items) { try { return on(this, 'append', { items: ridsOf(items) }); } catch (e) { return Promise.reject(String(e)); } };
  MenuEntry.prototype.prepend = function (items) { try { return on(this, 'prepend', { items: ridsOf(items) }); } catch (e) { return Promise.reject(String(e)); } };
  MenuEntry.prototype.insert = function (items, position) {
    try { return on(this, 'insert', { items: ridsOf(items), position: position }); } catch (e) { return Promise.reject(String(e)); }
  };
  MenuEntry.prototype.remove = function (item) { try { return on(this, 'remove', { item: ridsOf(item)[0] }); } catch (e) { return Promise.reject(String(e)); } };
  // The entry that was at the position, or null.
  MenuEntry.prototype.removeAt = function (position) { return on(this, 'remove_at', { position: position }).then(entryFrom); };
  MenuEntry.prototype.items = function () { return on(this, 'items').then(entriesFrom); };
  // The entry with this id among the menu's items, or null.
  MenuEntry.prototype.get = function (id) { return on(this, 'get', { id: String(id) }).then(entryFrom); };
  // Shows the menu as a context menu of the calling window, at a logical position of its page or
  // at the pointer.
  MenuEntry.prototype.popup = function (at) {
    return on(this, 'popup', { at: at ? { x: at.x, y: at.y } : null });
  };
  // Makes the menu the application menu, or the calling window's menu; promise of the menu it
  // replaced, or null.
  MenuEntry.prototype.setAsAppMenu = function () { return on(this, 'set_as_app_menu').then(entryFrom); };
  MenuEntry.prototype.setAsWindowMenu = function () { return on(this, 'set_as_window_menu').then(entryFrom); };

  // options: id, text, enabled, checked (check items), accelerator (like "CmdOrCtrl+Shift+S"),
  // icon (an image of the images module), items (entries of a menu or submenu), item (the name of
  // a predefined entry), action (called when the item is picked).
  function create(kind, options) {
    var o = options || {};
    var sent = {};
    ['id', 'text', 'accelerator', 'item'].forEach(function (k) { if (o[k] != null) sent[k] = String(o[k]); });
    ['enabled', 'checked'].forEach(function (k) { if (o[k] !== undefined) sent[k] = !!o[k]; });
    try {
      if (o.icon != null) sent.icon = iconRid(o.icon);
      if (o.items !== undefined) sent.items = ridsOf(o.items);
    } catch (error) {
      return Promise.reject(String(error));
    }
    var ready = typeof o.action === 'function' ? listenForPicks() : Promise.resolve();
    return ready.then(function () { return call('menu/new', { kind: kind, options: sent }); }).then(function (answer) {
      var entry = new MenuEntry(answer, kind);
      if (typeof o.action === 'function') actions.set(entry.id, o.action);
      return entry;
    });
  }

  return {
    MenuEntry: MenuEntry,
    menu: function (options) { return create('Menu', options); },
    submenu: function (options) { return create('Submenu', options); },
    item: function (options) { return create('MenuItem', options); },
    checkItem: function (options) { return create('Check', options); },
    iconItem: function (options) { return create('Icon', options); },
    // An entry whose action the shell supplies: "Separator", "Copy", "Cut", "Paste", "SelectAll",
    // "Undo", "Redo", "Minimize", "Maximize", "Fullscreen", "CloseWindow", "Quit" or "About".
    predefined: function (item, options) {
      var o = {};
      if (options) Object.keys(options).forEach(function (k) { o[k] = options[k]; });
      o.item = item;
      return create('Predefined', o);
    },
    separator: function () { return create('Predefined', { item: 'Separator' }); },
    // File, Edit, Window and Help menus with the shell's predefined entries, as a new menu.
    defaultMenu: function () { return call('menu/create_default').then(function (a) { return new MenuEntry(a, 'Menu'); }); },
  };
}
