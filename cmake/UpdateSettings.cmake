# The update notice's build settings: the update service's base URLs, asked in order, and
# the download page the badge opens. Debug builds also ask a development server on this
# machine, after the others; release builds never do, since any local program could
# answer there.
set(KAVEX_UPDATE_SERVICE_BASE_URLS "https://kavexaudio.com;https://www.kavexaudio.com"
    CACHE STRING "Base URLs (scheme and host, no trailing slash) of the update service, asked in order")
set(KAVEX_UPDATE_DEBUG_SERVICE_BASE_URLS "http://127.0.0.1:8787"
    CACHE STRING "Further update service base URLs asked by debug builds only")
set(KAVEX_DOWNLOAD_PAGE_URL "https://kavexaudio.com/downloads/kavex-torva"
    CACHE STRING "The product's download page, opened by the update badge")

# A list of URLs as the body of a C++ array of string literals.
function(kavex_url_list_as_cxx out_var)
    set(items "")
    foreach(url IN LISTS ARGN)
        if(url MATCHES "[\"\\\\ \t\r\n]")
            message(FATAL_ERROR "Update setting \"${url}\": a URL holds no quotes, backslashes or white space")
        endif()
        if(url MATCHES "/$")
            message(FATAL_ERROR "Update service base URL \"${url}\": give scheme and host without a trailing slash")
        endif()
        string(APPEND items "\n    \"${url}\",")
    endforeach()
    set(${out_var} "${items}" PARENT_SCOPE)
endfunction()

kavex_url_list_as_cxx(KAVEX_UPDATE_RELEASE_URLS_CXX ${KAVEX_UPDATE_SERVICE_BASE_URLS})
kavex_url_list_as_cxx(KAVEX_UPDATE_DEBUG_URLS_CXX ${KAVEX_UPDATE_DEBUG_SERVICE_BASE_URLS})
if(KAVEX_DOWNLOAD_PAGE_URL MATCHES "[\"\\\\ \t\r\n]" OR KAVEX_DOWNLOAD_PAGE_URL STREQUAL "")
    message(FATAL_ERROR "KAVEX_DOWNLOAD_PAGE_URL must be a URL without quotes, backslashes or white space")
endif()

set(KAVEX_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/UpdateSettings.h.in" "${KAVEX_GENERATED_DIR}/UpdateSettings.h" @ONLY)
