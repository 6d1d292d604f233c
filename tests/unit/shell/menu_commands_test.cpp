/*
 * Tests the menu commands a FakeWindow answers. Menus, submenus and items are resources made by
 * menu/new, joined with append, insert and prepend, and changed by id. A menu bar is installed
 * through set_as_window_menu or set_as_app_menu, and popup records where a menu opened. The fake
 * counts redraws, keeps the shown bar and logs popups, so the tests can check side effects as well
 * as the text answers. The parse_accelerator function turns shortcut text into modifier flags and
 * a key name.
 */
#include <gtest/gtest.h>

#include "fake_core_host.hpp"
#include "webkit/core_commands/page_menu.hpp"

namespace tessora {
namespace {

using testing::FakeWindow;

// The menu/new answer is an object holding both "rid" and "id"; only the rid is kept.
nlohmann::json rid_of(FakeWindow& w, const nlohmann::json& kind_and_options) {
  return w.value("menu/new", kind_and_options)["rid"];
}

TEST(MenuCommandsTest, BuildEditAndShowAMenu) {
  FakeWindow w;
  auto menu = w.value("menu/new", {{"kind", "Menu"}, {"options", {{"id", "bar"}}}});
  EXPECT_EQ(menu["id"], "bar");
  auto file = rid_of(w, {{"kind", "Submenu"}, {"options", {{"text", "&File"}}}});
  auto open =
      w.value("menu/new",
              {{"kind", "MenuItem"},
               {"options", {{"id", "open"}, {"text", "Open"}, {"accelerator", "CmdOrCtrl+O"}}}});
  auto check = rid_of(
      w, {{"kind", "Check"}, {"options", {{"id", "wrap"}, {"text", "Wrap"}, {"checked", true}}}});
  auto quit = rid_of(w, {{"kind", "Predefined"}, {"options", {{"item", "Quit"}}}});
  auto unnamed = w.value("menu/new", {{"kind", "MenuItem"}, {"options", {{"text", "x"}}}});
  EXPECT_EQ(unnamed["id"], unnamed["rid"].dump());  // an item without an id is named by its rid

  // File now holds open, then quit.
  EXPECT_EQ(w.call("menu/append", {{"rid", file}, {"items", {open["rid"], quit}}}), "null");
  // Position 1 puts the check item between open and quit, giving the order checked below.
  EXPECT_EQ(w.call("menu/insert", {{"rid", file}, {"items", check}, {"position", 1}}), "null");
  EXPECT_EQ(w.call("menu/prepend", {{"rid", menu["rid"]}, {"items", {file}}}), "null");
  auto items = w.value("menu/items", {{"rid", file}});
  ASSERT_EQ(items.size(), 3u);
  // An item's listing holds exactly its rid, kind and id, with no text or state.
  EXPECT_EQ(items[0], (nlohmann::json{{"rid", open["rid"]}, {"kind", "MenuItem"}, {"id", "open"}}));
  EXPECT_EQ(items[1]["kind"], "Check");
  EXPECT_EQ(items[2]["kind"], "Predefined");
  // The item lives in the File submenu, yet asking the top menu finds it, so menu/get looks into
  // submenus.
  EXPECT_EQ(w.value("menu/get", {{"rid", menu["rid"]}, {"id", "wrap"}})["rid"], check);
  // An id that matches nothing yields null, not an error.
  EXPECT_EQ(w.value("menu/get", {{"rid", menu["rid"]}, {"id", "none"}}), nullptr);
  // A predefined Quit item gets its own text with a mnemonic.
  EXPECT_EQ(w.value("menu/text", {{"rid", quit}}), "E&xit");

  EXPECT_EQ(w.value("menu/set_as_window_menu", {{"rid", menu["rid"]}}), nullptr);
  ASSERT_TRUE(w.shown);
  EXPECT_EQ(w.shown->id, "bar");
  // The count is taken after the bar is shown, so only the six changes below are counted.
  int redraws = w.redraws;
  EXPECT_EQ(w.call("menu/set_text", {{"rid", open["rid"]}, {"text", "Open…"}}), "null");
  EXPECT_EQ(w.value("menu/text", {{"rid", open["rid"]}}), "Open…");
  EXPECT_EQ(w.call("menu/set_enabled", {{"rid", open["rid"]}, {"enabled", false}}), "null");
  EXPECT_EQ(w.value("menu/is_enabled", {{"rid", open["rid"]}}), false);
  EXPECT_EQ(w.call("menu/set_checked", {{"rid", check}, {"checked", false}}), "null");
  EXPECT_EQ(w.value("menu/is_checked", {{"rid", check}}), false);
  EXPECT_EQ(w.call("menu/set_accelerator", {{"rid", open["rid"]}, {"accelerator", nullptr}}),
            "null");
  // remove_at answers with the listing of the removed item, here the check item at position 1.
  EXPECT_EQ(w.value("menu/remove_at", {{"rid", file}, {"position", 1}})["rid"], check);
  // Position 9 is past the end, so the answer is null and nothing redraws.
  EXPECT_EQ(w.value("menu/remove_at", {{"rid", file}, {"position", 9}}), nullptr);
  EXPECT_EQ(w.call("menu/remove", {{"rid", file}, {"item", quit}}), "null");
  // After the check item and quit are removed, only open is left.
  EXPECT_EQ(w.value("menu/items", {{"rid", file}}).size(), 1u);
  EXPECT_EQ(w.redraws, redraws + 6) << "every change (and no out-of-range removal) redraws";

  // A second menu bar replaces the first, which the answer names.
  auto other = rid_of(w, {{"kind", "Menu"}});
  // The answer is the listing of the replaced bar, whose id was "bar".
  EXPECT_EQ(w.value("menu/set_as_app_menu", {{"rid", other}})["id"], "bar");
  EXPECT_EQ(w.call("menu/popup", {{"rid", file}, {"at", {{"x", 10}, {"y", 20.5}}}}), "null");
  ASSERT_EQ(w.popups.size(), 1u);
  // The recorded point keeps the fractional y, so coordinates are not rounded.
  EXPECT_EQ(w.popups[0].second->y, 20.5);
}

// menu/create_default builds a full bar in one call; the titles are read back through menu/text.
TEST(MenuCommandsTest, DefaultMenuHasTheFourUsualSubmenus) {
  FakeWindow w;
  auto menu = w.value("menu/create_default");
  auto subs = w.value("menu/items", {{"rid", menu["rid"]}});
  std::vector<std::string> titles;
  for (const auto& sub : subs) titles.push_back(w.value("menu/text", {{"rid", sub["rid"]}}));
  EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&Edit", "&Window", "&Help"}));
  auto edit = w.value("menu/items", {{"rid", subs[1]["rid"]}});
  // The Edit submenu has seven entries, the last being Select All.
  EXPECT_EQ(edit.size(), 7u);
  EXPECT_EQ(w.value("menu/text", {{"rid", edit[6]["rid"]}}), "Select &All");
}

// The resources are made up front so that each case's refusal can name its id.
TEST(MenuCommandsTest, BadArguments) {
  FakeWindow w;
  auto menu = rid_of(w, {{"kind", "Menu"}});
  auto sub = rid_of(w, {{"kind", "Submenu"}, {"options", {{"text", "S"}}}});
  auto inner = rid_of(w, {{"kind", "Submenu"}, {"options", {{"text", "I"}}}});
  auto item = rid_of(w, {{"kind", "MenuItem"}, {"options", {{"text", "x"}}}});
  auto image = w.value("image/new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}});
  // Sub now holds inner, so appending sub into inner below would form a cycle.
  ASSERT_EQ(w.call("menu/append", {{"rid", sub}, {"items", {inner}}}), "null");
  const std::string m = menu.dump(), s = sub.dump(), it = item.dump(), img = image.dump();
  struct Case {
    const char* key;
    nlohmann::json args;
    std::string answer;
  };
  // Each case pairs a command with the exact refusal expected; the insert case relies on menu
  // still being empty.
  const Case cases[] = {
      {"menu/new",
       {{"kind", "Tray"}},
       "!unknown menu kind \"Tray\"; expected Menu, MenuItem, Predefined, Submenu, Check or Icon"},
      {"menu/new",
       {{"kind", "MenuItem"}, {"options", "x"}},
       "!menu/new needs \"options\" as an object"},
      {"menu/new",
       {{"kind", "MenuItem"}, {"options", {{"enabled", "yes"}}}},
       "!menu/new needs \"enabled\" as true or false"},
      {"menu/new",
       {{"kind", "MenuItem"}, {"options", {{"accelerator", "Ctrl+Banana"}}}},
       "!invalid accelerator \"Ctrl+Banana\""},
      {"menu/new",
       {{"kind", "MenuItem"}, {"options", {{"accelerator", "Ctrl+"}}}},
       "!invalid accelerator \"Ctrl+\""},
      {"menu/new", {{"kind", "Predefined"}}, "!menu/new needs \"item\" as a text"},
      {"menu/new", {{"kind", "Icon"}, {"options", {{"icon", 999}}}}, "!unknown resource id 999"},
      {"menu/new",
       {{"kind", "Icon"}, {"options", {{"icon", item}}}},
       "!resource " + it + " is not an image"},
      {"menu/items", {{"rid", image}}, "!resource " + img + " is not a menu or a menu item"},
      {"menu/items", {{"rid", item}}, "!resource " + it + " is a MenuItem, which has no items"},
      {"menu/items",
       {{"rid", item}, {"kind", "Menu"}},
       "!resource " + it + " is a MenuItem, not a Menu"},
      {"menu/append",
       {{"rid", menu}, {"items", {menu}}},
       "!resource " + m + " is a Menu; put a Submenu inside a menu"},
      {"menu/append",
       {{"rid", inner}, {"items", {sub}}},
       "!resource " + s + " holds menu " + inner.dump() + "; a menu cannot contain itself"},
      {"menu/append",
       {{"rid", sub}, {"items", {sub}}},
       "!resource " + s + " holds menu " + s + "; a menu cannot contain itself"},
      {"menu/append",
       {{"rid", menu}, {"items", "all"}},
       "!menu/append needs \"items\" as a list of resource ids"},
      {"menu/insert",
       {{"rid", menu}, {"items", {item}}, {"position", 3}},
       "!position 3 is past the end of a 0-item menu"},
      {"menu/remove",
       {{"rid", menu}, {"item", item}},
       "!resource " + it + " is not an item of menu " + m},
      {"menu/set_checked",
       {{"rid", item}, {"checked", true}},
       "!resource " + it + " is a MenuItem, which has no check mark"},
      {"menu/set_icon",
       {{"rid", item}, {"icon", image}},
       "!resource " + it + " is a MenuItem, which has no icon"},
      {"menu/text", {{"rid", menu}}, "!resource " + m + " is a Menu, which has no text"},
      {"menu/set_text", {{"rid", item}}, "!menu/set_text needs \"text\" as a text"},
      {"menu/set_accelerator",
       {{"rid", sub}, {"accelerator", "F5"}},
       "!resource " + s + " is a Submenu, which has no accelerator"},
      {"menu/set_as_window_menu",
       {{"rid", sub}},
       "!resource " + s + " is a Submenu, which cannot be a menu bar; make a Menu"},
      {"menu/popup", {{"rid", item}}, "!resource " + it + " is a MenuItem, which cannot pop up"},
      {"menu/popup",
       {{"rid", menu}, {"at", {{"x", 1}}}},
       "!menu/popup needs \"at\" as a point {x, y} in the window"},
      {"menu/get", {{"rid", menu}}, "!menu/get needs \"id\" as a text"},
      {"menu/remove_at",
       {{"rid", menu}, {"position", -1}},
       "!menu/remove_at needs \"position\" as a whole number of 0 or more"},
  };
  // Every case runs on the same window, so a refused command must leave no change that a later
  // case would see.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.args.dump());
    EXPECT_EQ(w.call(c.key, c.args), c.answer);
  }
}

// parse_accelerator is tested directly, without a window.
TEST(MenuCommandsTest, Accelerators) {
  struct Case {
    const char* text;
    bool control, shift, alt, super;
    const char* key;
  };
  // CmdOrCtrl and Control both set control, letter keys come out in lower case, and "+" and "-" as
  // keys become "plus" and "minus".
  const Case good[] = {
      {"CmdOrCtrl+Shift+S", true, true, false, false, "s"},
      {"Alt+F4", false, false, true, false, "F4"},
      {"Super+Delete", false, false, false, true, "Delete"},
      {"Ctrl++", true, false, false, false, "plus"},
      {"Control+-", true, false, false, false, "minus"},
      {"F12", false, false, false, false, "F12"},
  };
  for (const Case& c : good) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_accelerator(c.text);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed->control, c.control);
    EXPECT_EQ(parsed->shift, c.shift);
    EXPECT_EQ(parsed->alt, c.alt);
    EXPECT_EQ(parsed->super, c.super);
    EXPECT_EQ(parsed->key, c.key);
  }
  // Refused: empty text, a modifier with no key, a trailing or leading "+", an unknown modifier,
  // F25, and a repeated modifier with a two-letter key.
  for (const char* bad : {"", "Ctrl", "Ctrl+", "+S", "Hyper+S", "Ctrl+F25", "Ctrl+Shift+Ctrl+ab"}) {
    EXPECT_FALSE(parse_accelerator(bad).ok()) << bad;
  }
}

}  // namespace
}  // namespace tessora
