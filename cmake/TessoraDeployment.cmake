# Deployment values: each one is defined here, once, and substituted at build time into the C++
# configuration (generated header), the wrapper page and the page scripts.
set(TESSORA_PRODUCTION_HOST "app.tessora.example" CACHE STRING "Host of the remote application")
set(TESSORA_LEGACY_HOST "legacy.tessora.example" CACHE STRING "Earlier host of the remote application")
set(TESSORA_AUTH_DOMAIN "tessora-auth.example" CACHE STRING "Domain of the sign-in service")
set(TESSORA_PAYMENT_DOMAIN "tessora-pay.example" CACHE STRING "Domain of the payment service")
set(TESSORA_FONT_CSS_HOST "fonts.googleapis.com" CACHE STRING "Web-font stylesheet host")
set(TESSORA_FONT_FILE_HOST "fonts.gstatic.com" CACHE STRING "Web-font file host")
# Base64 of a minisign public-key file. The default belongs to a key pair whose secret half was
# destroyed when it was made: a deployment sets the key its installers are signed with.
set(TESSORA_UPDATER_PUBKEY
  "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQTY5RDVCRjdBMDM5RTE2NgpSV1JtNFRtZzkxdWRwc0VUL3ZlMHNveWxlVnhlbkc0ZW9kdlBpQWh1d3B0SFpkaEJRNS9FTGJONgo="
  CACHE STRING "Updater public key (base64 of the minisign public-key file)")
set(TESSORA_INSTALLER_RUNNER "" CACHE STRING
  "Program that starts a downloaded installer; empty starts the installer file itself")
# The first page of the main window; empty means the embedded wrapper page "index.html".
set(TESSORA_FIRST_PAGE "" CACHE STRING "First page of the main window (development builds)")

# Fixed for every build: the local asset origin is served by the shell under its own scheme.
set(TESSORA_LOCAL_SCHEME "tessora")
set(TESSORA_LOCAL_HOST "tessora.localhost")
set(TESSORA_LOCAL_ORIGIN "${TESSORA_LOCAL_SCHEME}://${TESSORA_LOCAL_HOST}")
set(TESSORA_VERSION "${PROJECT_VERSION}")

set(TESSORA_GENERATED_DIR "${PROJECT_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/deployment.hpp.in"
               "${TESSORA_GENERATED_DIR}/tessora/deployment.hpp" @ONLY)
