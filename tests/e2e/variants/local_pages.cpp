/*
 * Serves the window tests' pages from a directory on disk in place of the embedded assets. The
 * rest of the program's context stays exactly as the program builds it.
 */
#include "local_pages.hpp"

#include <fstream>
#include <iterator>
#include <string>

#include "config/app_context.hpp"
#include "shell/program_context.hpp"

namespace tessora::e2e {
namespace {

LocalResponse test_page(const LocalRequest& request) {
  LocalResponse response;
  response.headers.emplace_back("Access-Control-Allow-Origin", request.requesting_origin);
  // Only the last path segment is kept, without query or fragment: ".../sub/a.html?x#y" gives
  // "a.html". An empty name, or one containing "..", falls back to the probe page.
  std::string path = request.url.substr(0, request.url.find_first_of("?#"));
  path = path.substr(path.rfind('/') + 1);
  if (path.empty() || path.find("..") != std::string::npos) path = "local-probe.html";
  std::ifstream file(std::string(TESSORA_E2E_PAGES_DIR) + "/" + path, std::ios::binary);
  if (!file) {
    response.status = 404;
    return response;
  }
  response.content_type = path.ends_with(".html") ? "text/html; charset=utf-8" : "text/plain";
  response.body.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return response;
}

}  // namespace

ShellContext context_serving_test_pages() {
  ShellContext context = create_shell_context_or_exit(default_app_context_inputs());
  context.serve_local = test_page;
  return context;
}

}  // namespace tessora::e2e
