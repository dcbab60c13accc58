# The check of ORVANE_APP_HOST: a table of settings it must refuse, with a word of the reason
# it must give, and of settings it must take; then one real configure of the project with a
# refused setting, which must stop with that reason before anything is generated.
#
#   cmake -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch folder> -P app_host_test.cmake
cmake_minimum_required(VERSION 3.25)
include(${SOURCE_DIR}/cmake/AppHost.cmake)

set(failures 0)
macro(fail text)
  message(SEND_ERROR "${text}")
  math(EXPR failures "${failures} + 1")
endmacro()

# host|a phrase of the reason. A "|" cannot occur in a host name, so it can part the columns.
set(refused
    "|is empty"
    "https://app.example.com|has a scheme"
    "HTTPS://app.example.com|has a scheme"
    "app.example.com:8443|has a port"
    "[::1]|has a port"
    "app.example.com/app|has a path"
    "app.example.com?x|has a path"
    "app.example.com#top|has a path"
    "user@app.example.com|user information"
    "user:secret@app.example.com|user information"
    "App.Example.com|write it in lower case: app.example.com"
    "APP.EXAMPLE.COM|upper-case"
    "host.|ends with a dot"
    "app.example.com.|ends with a dot"
    ".example.com|empty label"
    "app..example.com|empty label"
    "app_1.example.com|a character other than"
    "app example.com|a character other than"
    "app.example.com\t|a character other than"
    "bücher.example|a character other than"
    "-app.example.com|starts or ends with a hyphen"
    "app-.example.com|starts or ends with a hyphen"
    "192.0.2.1|IPv4 address"
    "app.example.010|IPv4 address"
    "app.0x1f|IPv4 address"
    "app.0x|IPv4 address"
    "1234|IPv4 address"
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.example|at most 63")
# Three labels of 63 and one of 61 with their dots make the longest host name, 253 characters.
string(REPEAT "a" 63 long)
string(REPEAT "b" 61 last)
list(APPEND refused "${long}.${long}.${long}.${last}c|at most 253")

set(accepted
    orvane.example
    app.example.com
    localhost
    a.b
    app-1.example-host.com
    xn--bcher-kva.example
    app.0x1g
    app.1a
    "${long}.${long}.${long}.${last}")

foreach(row IN LISTS refused)
  string(FIND "${row}" "|" bar REVERSE)
  string(SUBSTRING "${row}" 0 ${bar} host)
  math(EXPR after "${bar} + 1")
  string(SUBSTRING "${row}" ${after} -1 phrase)
  orvane_app_host_problem("${host}" problem)
  if(NOT problem)
    fail("accepted \"${host}\"; it must be refused (${phrase})")
  else()
    string(FIND "${problem}" "${phrase}" at)
    if(at EQUAL -1)
      fail("\"${host}\": the reason \"${problem}\" does not say \"${phrase}\"")
    endif()
  endif()
endforeach()

foreach(host IN LISTS accepted)
  orvane_app_host_problem("${host}" problem)
  if(problem)
    fail("refused \"${host}\": ${problem}")
  endif()
endforeach()

# The list of sign-in hosts: each entry is checked as a host name, after the leading dot of a
# domain entry, and one label alone is refused. In a row, "," parts the list's entries (a ";"
# would part the rows) and "|" the list from the phrase.
set(refused_sign_in
    ".com|a single label"
    "com|a single label"
    "login.example.com,localhost|\"localhost\", a single label"
    ".|names no domain"
    "login.example.com,,accounts.example.com|an empty entry"
    "Login.Example.com|upper-case"
    "https://login.example.com|has a scheme"
    "login.example.com/oauth|has a path"
    "login.example.com:443|has a port"
    "..example.com|empty label"
    "login.example.com.|ends with a dot"
    "*.okta.com|a character other than"
    "login.10.0|IPv4 address")
set(accepted_sign_in
    ""
    "login.microsoftonline.com,login.microsoft.com,login.live.com,accounts.google.com"
    ".okta.com"
    "sts.firm.example,.okta.com"
    "xn--bcher-kva.example")

foreach(row IN LISTS refused_sign_in)
  string(FIND "${row}" "|" bar REVERSE)
  string(SUBSTRING "${row}" 0 ${bar} hosts)
  string(REPLACE "," ";" hosts "${hosts}")
  math(EXPR after "${bar} + 1")
  string(SUBSTRING "${row}" ${after} -1 phrase)
  orvane_sign_in_hosts_problem("${hosts}" problem)
  if(NOT problem)
    fail("accepted the sign-in hosts \"${hosts}\"; they must be refused (${phrase})")
  else()
    string(FIND "${problem}" "${phrase}" at)
    if(at EQUAL -1)
      fail("sign-in hosts \"${hosts}\": the reason \"${problem}\" does not say \"${phrase}\"")
    endif()
  endif()
endforeach()

foreach(row IN LISTS accepted_sign_in)
  string(REPLACE "," ";" hosts "${row}")
  orvane_sign_in_hosts_problem("${hosts}" problem)
  if(problem)
    fail("refused the sign-in hosts \"${hosts}\": ${problem}")
  endif()
endforeach()

# A shared multi-tenant sign-in domain is accepted, with a warning that names it; a firm's own
# tenant, an exact name or a domain of its own is not warned about.
set(warned_sign_in
    ".okta.com|okta.com"
    "sts.firm.example,.OKTA.com|okta.com"
    ".eu.auth0.com|auth0.com"
    ".onelogin.com|onelogin.com")
set(unwarned_sign_in
    "firm.okta.com"
    "login.microsoftonline.com,accounts.google.com"
    ".firm.example"
    ".notokta.com")
foreach(row IN LISTS warned_sign_in)
  string(FIND "${row}" "|" bar REVERSE)
  string(SUBSTRING "${row}" 0 ${bar} hosts)
  string(REPLACE "," ";" hosts "${hosts}")
  math(EXPR after "${bar} + 1")
  string(SUBSTRING "${row}" ${after} -1 shared)
  orvane_sign_in_hosts_warning("${hosts}" warning)
  string(FIND "${warning}" "shared sign-in domain ${shared}" at)
  if(at EQUAL -1)
    fail("sign-in hosts \"${hosts}\": no warning about ${shared} (\"${warning}\")")
  endif()
endforeach()
foreach(row IN LISTS unwarned_sign_in)
  string(REPLACE "," ";" hosts "${row}")
  orvane_sign_in_hosts_warning("${hosts}" warning)
  if(warning)
    fail("warned about the sign-in hosts \"${hosts}\": ${warning}")
  endif()
endforeach()

# The project itself stops at the check, with the setting and the reason in its message.
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -DORVANE_APP_HOST=App.Example.com
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
file(REMOVE_RECURSE "${WORK_DIR}")
if(status EQUAL 0)
  fail("configuring with ORVANE_APP_HOST=App.Example.com succeeded")
elseif(NOT output MATCHES "ORVANE_APP_HOST \"App.Example.com\" has upper-case letters")
  fail("configuring with ORVANE_APP_HOST=App.Example.com failed without the reason:\n${output}")
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} "-DORVANE_SIGN_IN_HOSTS=.com"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
file(REMOVE_RECURSE "${WORK_DIR}")
if(status EQUAL 0)
  fail("configuring with ORVANE_SIGN_IN_HOSTS=.com succeeded")
elseif(NOT output MATCHES "ORVANE_SIGN_IN_HOSTS \".com\" has the entry \".com\", a single label")
  fail("configuring with ORVANE_SIGN_IN_HOSTS=.com failed without the reason:\n${output}")
endif()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} cases of the ORVANE_APP_HOST and ORVANE_SIGN_IN_HOSTS checks failed")
endif()
message(STATUS "the ORVANE_APP_HOST and ORVANE_SIGN_IN_HOSTS checks refuse and accept as they should")
