# The browser build's zlib: web/zlib, over Boost and stb_image.
if(NOT TARGET ZLIB::ZLIB)
  add_library(ZLIB::ZLIB ALIAS varnok_web_zlib)
endif()
set(ZLIB_FOUND TRUE)
