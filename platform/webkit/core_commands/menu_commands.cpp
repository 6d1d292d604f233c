// menu/*: menus and menu items that the page builds, shows as the window's menu bar or pops up.
#include "webkit/core_commands/group_commands.hpp"
#include "webkit/core_commands/page_menu.hpp"

namespace tessora {

namespace {

// What a menu bar or a context menu draws at most. Far above any real menu; drawing is done on
// the main thread, and each entry costs the toolkit a widget.
constexpr std::size_t kLargestShownMenu = 1000;
// Levels of submenus, checked against the depth that measure_menu reports.
constexpr std::size_t kDeepestShownMenu = 16;

// Refuses a menu that draws more than 1000 entries or goes deeper than 16 levels. Counting stops
// past the limit, so 1001 entries and 50,000 fail the same way.
Result<void> fits_on_screen(const MenuNode& menu) {
  MenuExtent extent = measure_menu(menu, kLargestShownMenu);
  if (extent.entries > kLargestShownMenu || extent.depth > kDeepestShownMenu) {
    return Err{"menu " + std::to_string(menu.rid) +
               " is too large to show: a menu bar or context menu holds at most " +
               std::to_string(kLargestShownMenu) + " entries in at most " +
               std::to_string(kDeepestShownMenu) + " levels"};
  }
  return {};
}

// The short form every menu answer uses for a node: its rid, kind name and page id.
nlohmann::json item_json(const MenuNode& node) {
  return {{"rid", node.rid}, {"kind", menu_kind_name(node.kind)}, {"id", node.id}};
}

// Null when there is no node, as when get finds nothing or no menu bar was shown before.
nlohmann::json answer_of(const std::shared_ptr<MenuNode>& node) {
  return node ? item_json(*node) : nlohmann::json();
}

std::string kind_error(const MenuNode& node, std::string_view what) {
  return "resource " + std::to_string(node.rid) + " is a " +
         std::string(menu_kind_name(node.kind)) + ", which " + std::string(what);
}

class MenuCommands {
 public:
  explicit MenuCommands(CoreCall& call)
      : call_(call), host_(call.host), table_(call.host.resources()), args_(call.args) {}

  // new and create_default make nodes; every other command first resolves its target from "rid".
  GroupAnswer run() {
    std::string_view c = call_.command;
    if (c == "new") return create();
    if (c == "create_default") return create_default();
    if (c == "set_as_windows_menu_for_nsapp" || c == "set_as_help_menu_for_nsapp") {
      return not_supported(call_.key);
    }
    auto node = target();
    if (!node) return CoreAnswer(Err{node.error()});
    MenuNode& n = **node;
    if (c == "append" || c == "prepend" || c == "insert") return add_items(n, c);
    if (c == "remove") return remove(n);
    if (c == "remove_at") return remove_at(n);
    // Lists only the direct children, in order.
    if (c == "items") {
      if (!has_items(n.kind)) return CoreAnswer(Err{kind_error(n, "has no items")});
      nlohmann::json list = nlohmann::json::array();
      for (const auto& child : n.items) list.push_back(item_json(*child));
      return CoreAnswer(std::move(list));
    }
    if (c == "get") {
      if (!has_items(n.kind)) return CoreAnswer(Err{kind_error(n, "has no items")});
      auto id = args_.text("id");
      if (!id) return CoreAnswer(Err{id.error()});
      // Searches the whole tree below, depth first, and answers null when no id matches.
      return CoreAnswer(answer_of(find_menu_item(n, *id)));
    }
    // These hand the host the shared node itself rather than the reference.
    if (c == "popup") return popup(*node);
    if (c == "set_as_app_menu" || c == "set_as_window_menu") return show(*node);
    return item_command(n, c);
  }

 private:
  // Fails with the table's text when "rid" is unknown or names an image.
  Result<std::shared_ptr<MenuNode>> target() {
    auto rid = args_.resource_id("rid");
    if (!rid) return Err{rid.error()};
    auto node = table_.menu_node(*rid);
    if (!node) return Err{node.error()};
    // A page that names the kind gets told when the resource is something else.
    if (auto kind = args_.optional_text("kind"); kind && kind->has_value()) {
      auto parsed = parse_menu_kind(**kind);
      if (!parsed) return Err{parsed.error()};
      if (*parsed != (*node)->kind) {
        return Err{"resource " + std::to_string(*rid) + " is a " +
                   std::string(menu_kind_name((*node)->kind)) + ", not a " + **kind};
      }
    }
    return node;
  }

  // Every rid is resolved and checked before anything is returned, so one bad entry leaves the
  // menu untouched.
  Result<std::vector<std::shared_ptr<MenuNode>>> items_for(const MenuNode& container,
                                                           std::string_view name) {
    auto rids = args_.resource_ids(name);
    if (!rids) return Err{rids.error()};
    std::vector<std::shared_ptr<MenuNode>> items;
    for (ResourceId rid : *rids) {
      auto item = table_.menu_node(rid);
      if (!item) return Err{item.error()};
      // A Menu is only ever a top-level menu; nesting is done with a Submenu.
      if ((*item)->kind == MenuKind::Menu) {
        return Err{"resource " + std::to_string(rid) + " is a Menu; put a Submenu inside a menu"};
      }
      // Refuses a loop: if submenu A already holds B, appending A to B would make B contain
      // itself.
      if (contains_node(**item, &container)) {
        return Err{"resource " + std::to_string(rid) + " holds menu " +
                   std::to_string(container.rid) + "; a menu cannot contain itself"};
      }
      items.push_back(*item);
    }
    return items;
  }

  // Keys that do not apply to the node's kind, such as "checked" on a MenuItem, are ignored. The
  // first bad value fails the whole call.
  Result<void> apply_options(MenuNode& node, const nlohmann::json& options) {
    CallArguments opts(call_.key, options);
    // An "id" given here replaces the empty default; create fills in the id only when none was
    // given.
    if (auto id = opts.optional_text("id"); !id)
      return Err{id.error()};
    else if (id->has_value())
      node.id = **id;
    if (has_text(node.kind)) {
      auto text = opts.optional_text("text");
      if (!text) return Err{text.error()};
      if (text->has_value()) node.text = **text;
    }
    if (opts.has("enabled")) {
      auto enabled = opts.boolean("enabled");
      if (!enabled) return Err{enabled.error()};
      node.enabled = *enabled;
    }
    // The page's text is kept beside the parsed form, and only a text that parses is stored.
    if (opts.has("accelerator")) {
      auto text = opts.text("accelerator");
      if (!text) return Err{text.error()};
      auto accelerator = parse_accelerator(*text);
      if (!accelerator) return Err{accelerator.error()};
      node.accelerator_text = *text;
      node.accelerator = *accelerator;
    }
    if (node.kind == MenuKind::Check && opts.has("checked")) {
      auto checked = opts.boolean("checked");
      if (!checked) return Err{checked.error()};
      node.checked = *checked;
    }
    // The icon must be an image resource already in the table; the node shares it.
    if (node.kind == MenuKind::Icon && opts.has("icon")) {
      auto rid = opts.resource_id("icon");
      if (!rid) return Err{rid.error()};
      auto image = table_.image(*rid);
      if (!image) return Err{image.error()};
      node.icon = *image;
    }
    // A Predefined node must name its action in "item". Without "text" it takes the action's
    // default, which is empty for a separator.
    if (node.kind == MenuKind::Predefined) {
      auto name = opts.text("item");
      if (!name) return Err{name.error()};
      auto action = parse_predefined_action(*name);
      if (!action) return Err{action.error()};
      node.predefined = *action;
      if (!opts.has("text")) node.text = predefined_default_text(*action);
    }
    // Listed items are appended in the given order; a Menu among them is refused.
    if (has_items(node.kind) && opts.has("items")) {
      auto items = CallArguments(call_.key, options).resource_ids("items");
      if (!items) return Err{items.error()};
      for (ResourceId rid : *items) {
        auto item = table_.menu_node(rid);
        if (!item) return Err{item.error()};
        if ((*item)->kind == MenuKind::Menu) {
          return Err{"resource " + std::to_string(rid) + " is a Menu; put a Submenu inside a menu"};
        }
        node.items.push_back(*item);
      }
    }
    return {};
  }

  // Options are applied before the node enters the table, so a failed option leaves no resource
  // behind.
  GroupAnswer create() {
    auto kind_name = args_.text("kind");
    if (!kind_name) return CoreAnswer(Err{kind_name.error()});
    auto kind = parse_menu_kind(*kind_name);
    if (!kind) return CoreAnswer(Err{kind.error()});
    auto node = std::make_shared<MenuNode>();
    node->kind = *kind;
    const nlohmann::json* options = args_.raw("options");
    // Options may be absent but, when given, must be an object.
    if (options != nullptr && !options->is_object()) {
      return CoreAnswer(Err{args_.needs("options", "an object")});
    }
    auto applied = apply_options(*node, options != nullptr ? *options : nlohmann::json::object());
    if (!applied) return CoreAnswer(Err{applied.error()});
    ResourceId rid = table_.add(node);
    // A node without a page id is known by its rid as text: rid 7 gets id "7".
    if (node->id.empty()) node->id = std::to_string(rid);
    return CoreAnswer(nlohmann::json{{"rid", rid}, {"id", node->id}});
  }

  // Makes a node and registers it at once, with its rid as its id. A predefined entry with no text
  // takes the action's default text.
  std::shared_ptr<MenuNode> held(MenuKind kind, std::string text,
                                 std::optional<PredefinedAction> action = std::nullopt) {
    auto node = std::make_shared<MenuNode>();
    node->kind = kind;
    node->text = std::move(text);
    if (action) {
      node->predefined = *action;
      if (node->text.empty()) node->text = predefined_default_text(*action);
    }
    ResourceId rid = table_.add(node);
    node->id = std::to_string(rid);
    return node;
  }

  // File, Edit, Window and Help with the shell's predefined entries, each a resource of its own.
  GroupAnswer create_default() {
    using P = PredefinedAction;
    auto menu = held(MenuKind::Menu, "");
    // Each Submenu and each entry in it is registered as its own resource, so the page can find
    // and change them by rid or id.
    auto submenu = [&](std::string title, std::initializer_list<P> actions) {
      auto sub = held(MenuKind::Submenu, std::move(title));
      for (P action : actions) sub->items.push_back(held(MenuKind::Predefined, "", action));
      menu->items.push_back(sub);
    };
    submenu("&File", {P::CloseWindow, P::Quit});
    submenu("&Edit", {P::Undo, P::Redo, P::Separator, P::Cut, P::Copy, P::Paste, P::SelectAll});
    // CloseWindow appears in both File and Window as two separate nodes.
    submenu("&Window", {P::Minimize, P::Maximize, P::CloseWindow});
    submenu("&Help", {P::About});
    return CoreAnswer(nlohmann::json{{"rid", menu->rid}, {"id", menu->id}});
  }

  // Prepend puts the items at 0, append puts them after the last, and insert puts them at
  // "position". In a 3-item menu, position 3 appends and 4 is refused.
  GroupAnswer add_items(MenuNode& n, std::string_view c) {
    if (!has_items(n.kind)) return CoreAnswer(Err{kind_error(n, "has no items")});
    auto items = items_for(n, "items");
    if (!items) return CoreAnswer(Err{items.error()});
    std::size_t at = c == "prepend" ? 0 : n.items.size();
    if (c == "insert") {
      auto position = args_.count("position");
      if (!position) return CoreAnswer(Err{position.error()});
      if (*position > n.items.size()) {
        return CoreAnswer(Err{"position " + std::to_string(*position) + " is past the end of a " +
                              std::to_string(n.items.size()) + "-item menu"});
      }
      at = *position;
    }
    // insert returns the first inserted item, which lets the change be undone below.
    auto first = n.items.insert(n.items.begin() + static_cast<std::ptrdiff_t>(at), items->begin(),
                                items->end());
    // The menu bar is drawn again with the change: it must still fit.
    if (auto shown = host_.shown_page_menu()) {
      // Only the menu bar being shown is measured. If it is now too large, the inserted range is
      // erased and the menu is as before.
      if (auto fits = fits_on_screen(*shown); !fits) {
        n.items.erase(first, first + static_cast<std::ptrdiff_t>(items->size()));
        return CoreAnswer(Err{fits.error()});
      }
    }
    // The host is told after every change that succeeds.
    host_.page_menus_changed();
    return CoreAnswer(nullptr);
  }

  GroupAnswer remove(MenuNode& n) {
    if (!has_items(n.kind)) return CoreAnswer(Err{kind_error(n, "has no items")});
    auto rid = args_.resource_id("item");
    if (!rid) return CoreAnswer(Err{rid.error()});
    auto item = table_.menu_node(*rid);
    if (!item) return CoreAnswer(Err{item.error()});
    // Matches by identity and removes only the first occurrence; a node present twice stays once.
    for (auto it = n.items.begin(); it != n.items.end(); ++it) {
      if (it->get() != item->get()) continue;
      n.items.erase(it);
      host_.page_menus_changed();
      return CoreAnswer(nullptr);
    }
    return CoreAnswer(Err{"resource " + std::to_string(*rid) + " is not an item of menu " +
                          std::to_string(n.rid)});
  }

  GroupAnswer remove_at(MenuNode& n) {
    if (!has_items(n.kind)) return CoreAnswer(Err{kind_error(n, "has no items")});
    auto position = args_.count("position");
    if (!position) return CoreAnswer(Err{position.error()});
    // A position past the end is not an error here, unlike insert: the answer is null and nothing
    // changes.
    if (*position >= n.items.size()) return CoreAnswer(nullptr);
    // The removed node is held so it can still be described after the erase.
    auto removed = n.items[*position];
    n.items.erase(n.items.begin() + static_cast<std::ptrdiff_t>(*position));
    host_.page_menus_changed();
    return CoreAnswer(item_json(*removed));
  }

  // Any kind with items may pop up, after the same size check as a menu bar.
  GroupAnswer popup(const std::shared_ptr<MenuNode>& node) {
    if (!has_items(node->kind)) return CoreAnswer(Err{kind_error(*node, "cannot pop up")});
    if (auto fits = fits_on_screen(*node); !fits) return CoreAnswer(Err{fits.error()});
    std::optional<PixelPoint> at;
    if (const nlohmann::json* position = args_.raw("at")) {
      CallArguments point(call_.key, *position);
      auto x = point.number("x");
      auto y = point.number("y");
      // A missing or non-number x or y, or an "at" that is not an object, gets the same error.
      if (!position->is_object() || !x || !y) {
        return CoreAnswer(Err{args_.needs("at", "a point {x, y} in the window")});
      }
      at = PixelPoint{*x, *y};
    }
    host_.popup_page_menu(node, at);
    return CoreAnswer(nullptr);
  }

  // Only a Menu can be the menu bar. The answer describes the menu shown before it, or is null.
  GroupAnswer show(const std::shared_ptr<MenuNode>& node) {
    if (node->kind != MenuKind::Menu) {
      return CoreAnswer(Err{kind_error(*node, "cannot be a menu bar; make a Menu")});
    }
    if (auto fits = fits_on_screen(*node); !fits) return CoreAnswer(Err{fits.error()});
    auto previous = host_.shown_page_menu();
    host_.show_page_menu(node);
    return CoreAnswer(answer_of(previous));
  }

  GroupAnswer item_command(MenuNode& n, std::string_view c) {
    if (c == "text" || c == "set_text") {
      if (!has_text(n.kind)) return CoreAnswer(Err{kind_error(n, "has no text")});
      if (c == "text") return CoreAnswer(n.text);
      auto text = args_.text("text");
      if (!text) return CoreAnswer(Err{text.error()});
      n.text = *text;
      return changed();
    }
    if (c == "is_enabled" || c == "set_enabled") {
      // Every kind but Menu and Predefined carries an enabled flag.
      if (n.kind == MenuKind::Menu || n.kind == MenuKind::Predefined) {
        return CoreAnswer(Err{kind_error(n, "cannot be switched on or off")});
      }
      if (c == "is_enabled") return CoreAnswer(n.enabled);
      auto enabled = args_.boolean("enabled");
      if (!enabled) return CoreAnswer(Err{enabled.error()});
      n.enabled = *enabled;
      return changed();
    }
    if (c == "set_accelerator") {
      if (n.kind != MenuKind::MenuItem && n.kind != MenuKind::Check && n.kind != MenuKind::Icon) {
        return CoreAnswer(Err{kind_error(n, "has no accelerator")});
      }
      // Leaving "accelerator" out removes the accelerator.
      if (!args_.has("accelerator")) {
        n.accelerator.reset();
        n.accelerator_text.reset();
        return changed();
      }
      auto text = args_.text("accelerator");
      // Any accelerator value that is not text is refused with this text.
      if (!text) return CoreAnswer(Err{args_.needs("accelerator", "a text or null")});
      auto accelerator = parse_accelerator(*text);
      if (!accelerator) return CoreAnswer(Err{accelerator.error()});
      n.accelerator = *accelerator;
      n.accelerator_text = *text;
      return changed();
    }
    if (c == "is_checked" || c == "set_checked") {
      if (n.kind != MenuKind::Check) return CoreAnswer(Err{kind_error(n, "has no check mark")});
      if (c == "is_checked") return CoreAnswer(n.checked);
      auto checked = args_.boolean("checked");
      if (!checked) return CoreAnswer(Err{checked.error()});
      n.checked = *checked;
      return changed();
    }
    if (c == "set_icon") {
      if (n.kind != MenuKind::Icon) return CoreAnswer(Err{kind_error(n, "has no icon")});
      // Leaving "icon" out removes the icon.
      if (!args_.has("icon")) {
        n.icon.reset();
        return changed();
      }
      auto rid = args_.resource_id("icon");
      if (!rid) return CoreAnswer(Err{rid.error()});
      auto image = table_.image(*rid);
      if (!image) return CoreAnswer(Err{image.error()});
      n.icon = *image;
      return changed();
    }
    return not_supported(call_.key);
  }

  // Each setter ends here after its change, so the host hears of every change.
  GroupAnswer changed() {
    host_.page_menus_changed();
    return CoreAnswer(nullptr);
  }

  CoreCall& call_;
  CoreCommandHost& host_;
  ResourceTable& table_;
  const CallArguments& args_;
};

}  // namespace

// A fresh MenuCommands for each call.
GroupAnswer run_menu_command(CoreCall& call) {
  return MenuCommands(call).run();
}

}  // namespace tessora
