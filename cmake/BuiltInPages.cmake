# The built-in pages, with the service's address written in, compressed into the program. Shared
# by the native and the Windows build; expects GENERATED_DIR and an embed_files target.
set(APP_URL "https://${ORVANE_APP_HOST}/app")
set(PAGES index.html offline.html certificate.html stopped.html)
set(PAGE_ARGS)
set(PAGE_FILES)
foreach(page IN LISTS PAGES)
  configure_file(assets/${page} ${GENERATED_DIR}/assets/${page} @ONLY)
  list(APPEND PAGE_ARGS /${page}=${GENERATED_DIR}/assets/${page})
  list(APPEND PAGE_FILES ${GENERATED_DIR}/assets/${page})
endforeach()
add_custom_command(
  OUTPUT ${GENERATED_DIR}/embedded_pages.cpp
  COMMAND embed_files ${GENERATED_DIR}/embedded_pages.cpp pages --brotli ${PAGE_ARGS}
  DEPENDS embed_files ${PAGE_FILES}
  COMMENT "Compressing the built-in pages")
