/*
 * Waits on the main loop until some top-level window is mapped, then prints one WINDOW-REPORT
 * line. For each visible top-level window the line gives its title, whether it is resizable and
 * decorated, and its menu bar as nested JSON. report polls through a 50 ms GLib timeout and
 * removes itself after printing, so the line appears once.
 */
#include "window_report.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

namespace tessora::e2e {

namespace {

std::string item_text(GtkWidget* item) {
  // Mnemonic underscores are dropped, and a doubled one stands for a literal underscore: "_File"
  // gives "File", "Save__As" gives "Save_As".
  const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
  std::string text;
  for (const char* c = label != nullptr ? label : ""; *c != '\0'; ++c) {
    if (*c == '_' && c[1] == '_') {
      text += '_';
      ++c;
    } else if (*c != '_') {
      text += *c;
    }
  }
  return text;
}

nlohmann::json describe_menu(GtkWidget* shell) {
  nlohmann::json entries = nlohmann::json::array();
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* node = children; node != nullptr; node = node->next) {
    auto* item = GTK_WIDGET(node->data);
    // Separators become "-", and other children that are not menu items are skipped. An item with
    // a submenu becomes an object holding its title and its entries, described recursively.
    if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
      entries.push_back("-");
      continue;
    }
    if (!GTK_IS_MENU_ITEM(item)) continue;
    GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item));
    if (submenu != nullptr) {
      entries.push_back({{"title", item_text(item)}, {"entries", describe_menu(submenu)}});
    } else {
      entries.push_back(item_text(item));
    }
  }
  // Only the list is freed; the widgets stay owned by their container.
  g_list_free(children);
  return entries;
}

GtkWidget* find_menu_bar(GtkWidget* widget) {
  // Depth-first: the first menu bar found stops the search, so a window with two bars reports only
  // the first.
  if (GTK_IS_MENU_BAR(widget)) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* node = children; node != nullptr && found == nullptr; node = node->next) {
    found = find_menu_bar(GTK_WIDGET(node->data));
  }
  g_list_free(children);
  return found;
}

// The window maps only once its first page commits (or its show deadline passes), which on a busy
// machine can be long after start-up: the report waits for it instead of guessing a time.
bool some_window_mapped() {
  bool mapped = false;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* node = toplevels; node != nullptr && !mapped; node = node->next) {
    mapped = gtk_widget_get_mapped(GTK_WIDGET(node->data)) != FALSE;
  }
  g_list_free(toplevels);
  return mapped;
}

gboolean report(gpointer) {
  // Returning CONTINUE keeps the timeout, so the check repeats every 50 ms until a window is
  // mapped.
  if (!some_window_mapped()) return G_SOURCE_CONTINUE;
  nlohmann::json windows = nlohmann::json::array();
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* node = toplevels; node != nullptr; node = node->next) {
    auto* window = GTK_WINDOW(node->data);
    if (!gtk_widget_get_visible(GTK_WIDGET(window))) continue;
    nlohmann::json entry;
    const char* title = gtk_window_get_title(window);
    entry["title"] = title != nullptr ? title : "";
    entry["resizable"] = gtk_window_get_resizable(window) != FALSE;
    entry["decorated"] = gtk_window_get_decorated(window) != FALSE;
    GtkWidget* bar = find_menu_bar(GTK_WIDGET(window));
    // A window without a menu bar gets a null menu.
    entry["menu"] = bar != nullptr ? describe_menu(bar) : nlohmann::json();
    windows.push_back(entry);
  }
  g_list_free(toplevels);
  std::string line = "WINDOW-REPORT " + windows.dump() + "\n";
  fputs(line.c_str(), stdout);
  fflush(stdout);
  return G_SOURCE_REMOVE;
}

}  // namespace

void report_windows_once_shown() {
  g_timeout_add(50, report, nullptr);
}

}  // namespace tessora::e2e
