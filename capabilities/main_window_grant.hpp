// The program's grant: what the pages of window "main" may call, as permission references.
#pragma once

#include <string_view>

namespace tessora::capabilities {

inline constexpr std::string_view kMainWindowPermissions[] = {
    "__app-acl__:app-commands-default",
    "core:default",
    "notification:default",
    "process:default",
    "shell:default",
    "store:default",
    "updater:default",
    "core:webview:allow-print",
    "core:event:allow-listen",
};

}  // namespace tessora::capabilities
