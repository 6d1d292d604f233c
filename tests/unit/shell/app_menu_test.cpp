/*
 * Tests the menu phase of ShellApp against MenuApp, which keeps the installed menu, the added
 * handlers and each event published to a label in public fields. install_application_menu_with
 * turns the first About stock item found directly inside a top-level submenu into the text item
 * about_tessora and adds handle_menu_selection. When it finds no such item, it writes a line
 * through the given writer. A refused install is returned as it came, with no handler added.
 * describe flattens a menu to one string, so whole menus compare at once.
 */
#include "shell/app_menu.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "runtime/task_runtime.hpp"

namespace tessora {
namespace {

// One publish_event_to_label call as it was received.
struct Published {
  std::string label;
  std::string event;
  nlohmann::json payload;
};

// The application as the menu phase sees it: a menu slot, the handler list, published events.
class MenuApp : public AppServices {
 public:
  // The About item's text, "About Tessora", carries this name.
  std::string product_name() const override { return "Tessora"; }
  std::string version() const override { return "0.4.28"; }
  nlohmann::json plugin_settings(std::string_view) const override { return nullptr; }
  std::vector<std::string> process_arguments() const override { return {}; }
  Result<void> publish_event_to_all(std::string_view, const nlohmann::json&) override { return {}; }
  Result<void> publish_event_to_label(std::string_view label, std::string_view event,
                                      const nlohmann::json& payload) override {
    published.push_back({std::string(label), std::string(event), payload});
    return Err{std::string("no such window")};  // the handler ignores the result
  }
  void prepare_exit() override {}
  void exit_program(int) override {}
  void restart_program() override {}
  TaskRuntime& task_runtime() override { return runtime; }
  std::shared_ptr<MenuModel> current_menu() const override { return menu; }
  // Refuses when refuse_install is set. Otherwise it stores the new menu and hands back the one it
  // replaces, which may be null.
  Result<std::shared_ptr<MenuModel>> install_app_menu(std::shared_ptr<MenuModel> m) override {
    if (refuse_install) return Err{std::string("menu could not be installed")};
    return std::exchange(menu, std::move(m));
  }
  // Keeps handlers in the order added, so tests can count them and compare them.
  void add_menu_selection_handler(MenuSelectionHandler handler) override {
    handlers.push_back(handler);
  }

  std::shared_ptr<MenuModel> menu;
  std::vector<MenuSelectionHandler> handlers;
  std::vector<Published> published;
  bool refuse_install = false;
  TaskRuntime runtime{1};
};

// The menu as text: "Title[entry,entry]" per submenu, stock items by their text, text items as
// "id=text", separators "-", nested submenus in brackets.
std::string describe(const std::vector<MenuEntry>& entries) {
  // Entries are joined with commas, with nothing before the first.
  std::string out;
  for (const MenuEntry& entry : entries) {
    if (!out.empty()) out += ",";
    // Submenus recurse, so nesting shows as brackets within brackets.
    if (const auto* sub = std::get_if<SubmenuModel>(&entry)) {
      out += sub->title() + "[" + describe(*sub->entries()) + "]";
    } else if (const auto* text = std::get_if<TextMenuItem>(&entry)) {
      out += text->id() + "=" + text->text();
    } else {
      // A stock item without label text prints as "-", which is how separators appear.
      auto label = std::get<StockMenuItem>(entry).label_text();
      out += label ? *label : "-";
    }
  }
  return out;
}

// Wraps the stock item as a MenuEntry so it can sit in entry lists beside submenus.
MenuEntry stock(StockAction a) {
  return StockMenuItem::of(a);
}

// With no current menu, a default File, Edit, Window and Help menu is built. Its Help submenu
// holds only the replaced About item, so no line is written.
TEST(AppMenuTest, DefaultMenuGetsTheProgramsAboutItemAlone) {
  auto services = std::make_shared<MenuApp>();
  ShellApp app(services);
  std::string written;
  ASSERT_TRUE(install_application_menu_with(app, [&](std::string_view t) { written += t; }).ok());
  ASSERT_TRUE(services->menu);
  EXPECT_EQ(describe(*services->menu->entries()),
            "&File[&Close,E&xit],&Edit[&Undo,&Redo,-,Cu&t,&Copy,&Paste,Select &All],"
            "&Window[Mi&nimize,Ma&ximize,&Close],&Help[about_tessora=About Tessora]");
  EXPECT_EQ(written, "");
  ASSERT_EQ(services->handlers.size(), 1u);
  // The handler is compared as a plain function pointer.
  EXPECT_EQ(services->handlers[0], &handle_menu_selection);
  // Entry 3 is the Help submenu, and its entry 0 is the About item.
  auto about = std::get<TextMenuItem>(
      (*std::get<SubmenuModel>((*services->menu->entries())[3]).entries())[0]);
  EXPECT_TRUE(about.enabled());
  EXPECT_FALSE(about.accelerator().has_value());
}

// line_written tells whether the case expects the could-not-locate line.
struct MenuCase {
  const char* name;
  std::vector<MenuEntry> entries;
  std::string expected;
  bool line_written;
};

std::vector<MenuCase> menu_cases() {
  using A = StockAction;
  auto sub = [](std::string title, std::vector<MenuEntry> e) {
    return MenuEntry{SubmenuModel(std::move(title), std::move(e))};
  };
  // Only entries directly inside a top-level submenu are searched. Only the first About found is
  // replaced, at its own position; top-level and nested ones stay.
  return {
      {"replaced at its position, neighbours keep their order",
       {sub("Tools", {stock(A::Copy), stock(A::About), stock(A::Paste)})},
       "Tools[&Copy,about_tessora=About Tessora,&Paste]",
       false},
      {"only the first of two About items is replaced",
       {sub("A", {stock(A::About)}), sub("B", {stock(A::About)})},
       "A[about_tessora=About Tessora],B[&About]",
       false},
      {"an About item in a nested submenu is not found",
       {sub("Outer", {sub("Inner", {stock(A::About)})})},
       "Outer[Inner[&About]]",
       true},
      {"an About item in the top level is not found", {stock(A::About)}, "&About", true},
      {"no About item at all", {sub("File", {stock(A::Quit)})}, "File[E&xit]", true},
      {"separators count as positions",
       {sub("Help", {stock(A::Separator), stock(A::About)})},
       "Help[-,about_tessora=About Tessora]",
       false},
  };
}

// Each case starts from a menu already installed, which the call replaces.
TEST(AppMenuTest, AboutStockItemSearch) {
  for (MenuCase& c : menu_cases()) {
    SCOPED_TRACE(c.name);
    auto services = std::make_shared<MenuApp>();
    services->menu = std::make_shared<MenuModel>(c.entries);
    ShellApp app(services);
    std::string written;
    ASSERT_TRUE(install_application_menu_with(app, [&](std::string_view t) { written += t; }).ok());
    EXPECT_EQ(describe(*services->menu->entries()), c.expected);
    // The line is written once, with its trailing newline, and only when no About item was
    // replaced.
    EXPECT_EQ(written, c.line_written
                           ? "[menu] could not locate the default About item \xE2\x80\x94 leaving "
                             "the platform About box in place\n"
                           : "");
    // The handler is added whether or not an About item was found.
    EXPECT_EQ(services->handlers.size(), 1u);
  }
}

TEST(AppMenuTest, InstallFailureIsReturnedUnchangedAndNoHandlerIsAdded) {
  auto services = std::make_shared<MenuApp>();
  services->refuse_install = true;
  ShellApp app(services);
  auto done = install_application_menu_with(app, [](std::string_view) {});
  ASSERT_FALSE(done.ok());
  // The installer's own error text comes back unchanged.
  EXPECT_EQ(done.error(), "menu could not be installed");
  EXPECT_TRUE(services->handlers.empty());
}

// Only the exact id matches: a different case, a prefix or a longer id is ignored. So the two
// exact ids among seven give two events.
TEST(AppMenuTest, SelectionHandlerPublishesOnlyForTheAboutItem) {
  auto services = std::make_shared<MenuApp>();
  ShellApp app(services);
  for (const char* id : {"about_tessora", "About_tessora", "about_tessora2", "about_tesso", "",
                         "quit", "about_tessora"}) {
    handle_menu_selection(app, MenuSelection{id});
  }
  ASSERT_EQ(services->published.size(), 2u);
  for (const Published& p : services->published) {
    EXPECT_EQ(p.label, "main");
    EXPECT_EQ(p.event, "show-about-tessora");
    // Each event goes to the window labelled "main" and carries a null payload.
    EXPECT_TRUE(p.payload.is_null());
  }
}

// A single & marks the access key and becomes _. A doubled && stands for a literal &. A literal _
// is doubled so it is not read as a mnemonic.
TEST(MenuModelTest, AccessKeysBecomeMnemonics) {
  EXPECT_EQ(to_mnemonic_label("&About"), "_About");
  EXPECT_EQ(to_mnemonic_label("Save && Quit"), "Save & Quit");
  EXPECT_EQ(to_mnemonic_label("snake_case"), "snake__case");
  EXPECT_EQ(without_access_key("Select &All"), "Select All");
  EXPECT_EQ(without_access_key("A && B"), "A & B");
}

// Copies of a SubmenuModel share one entry list, and indexes are checked against its size.
TEST(MenuModelTest, EntryEditsAreBoundedAndShared) {
  SubmenuModel help("Help", {stock(StockAction::About)});
  SubmenuModel copy = help;  // a handle of the same submenu
  // With one entry, taking at 1 is out of range; putting at 1 appends, while putting at 2 is
  // refused.
  EXPECT_FALSE(help.take_entry_at(1).ok());
  EXPECT_FALSE(help.put_entry_at(stock(StockAction::Copy), 2).ok());
  ASSERT_TRUE(help.put_entry_at(stock(StockAction::Copy), 1).ok());
  // The insertion made through help shows through copy.
  EXPECT_EQ(copy.entries()->size(), 2u);
}

}  // namespace
}  // namespace tessora
