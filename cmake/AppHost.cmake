# The one deployment setting is checked before anything is built from it. The window keeps a
# page only when the parsed, lower-cased host of its address equals ORVANE_APP_HOST; a setting
# that parsing would change (upper case, a trailing dot, a number that reads as an address)
# never equals it, so the client would send its own service to the browser.

# Sets RESULT_VAR to what is wrong with HOST as the service's host name, or to "" when it is
# a lower-case ASCII host name: dot-separated labels of letters, digits and inner hyphens,
# at most 63 bytes a label and 253 in all, and a last label that does not read as a number.
function(orvane_app_host_problem host result_var)
  set(problem "")
  string(LENGTH "${host}" length)
  if(length EQUAL 0)
    set(problem "is empty; give the host name of the hosted service, such as app.example.com")
  elseif(host MATCHES "^[A-Za-z][A-Za-z0-9+.-]*://")
    set(problem "has a scheme; give the host name alone, without \"${CMAKE_MATCH_0}\"")
  elseif(host MATCHES "@")
    set(problem "has user information (\"@\"); give the host name alone")
  elseif(host MATCHES "[/?#]")
    set(problem "has a path, query or fragment; give the host name alone")
  elseif(host MATCHES ":")
    set(problem "has a port or is an IPv6 address; give a host name alone (the service is on port 443)")
  elseif(host MATCHES "[A-Z]")
    string(TOLOWER "${host}" lower)
    set(problem "has upper-case letters; write it in lower case: ${lower}")
  elseif(host MATCHES "[^a-z0-9.-]")
    set(problem "has a character other than a-z, 0-9, \"-\" and \".\" (international names go in their xn-- form)")
  elseif(host MATCHES "\\.$")
    set(problem "ends with a dot; leave the trailing dot out")
  elseif(host MATCHES "^\\." OR host MATCHES "\\.\\.")
    set(problem "has an empty label (a dot at the start or two dots together)")
  elseif(length GREATER 253)
    set(problem "is ${length} characters long; a host name has at most 253")
  else()
    string(REPLACE "." ";" labels "${host}")
    foreach(label IN LISTS labels)
      string(LENGTH "${label}" label_length)
      if(label_length GREATER 63)
        set(problem "has the label \"${label}\" of ${label_length} characters; a label has at most 63")
        break()
      elseif(label MATCHES "^-" OR label MATCHES "-$")
        set(problem "has the label \"${label}\", which starts or ends with a hyphen")
        break()
      endif()
    endforeach()
    list(GET labels -1 last)
    # A URL whose host ends in a number is an IPv4 address, which parsing rewrites
    # ("010.1" becomes "8.0.0.1").
    if(NOT problem AND (last MATCHES "^[0-9]+$" OR last MATCHES "^0x[0-9a-f]*$"))
      set(problem "ends in a number, so it would be read as an IPv4 address; give a host name")
    endif()
  endif()
  set(${result_var} "${problem}" PARENT_SCOPE)
endfunction()

# Sets RESULT_VAR to what is wrong with the list HOSTS of sign-in hosts, or to "" when every entry
# is a host name the window can match: an exact name, or a domain written with a leading dot that
# stands for itself and every name below it. A single label is refused either way, since a bare
# top-level domain (".com") or an intranet name would let a whole namespace into the window.
function(orvane_sign_in_hosts_problem hosts result_var)
  set(problem "")
  foreach(entry IN LISTS hosts)
    set(name "${entry}")
    if(entry MATCHES "^\\.")
      string(SUBSTRING "${entry}" 1 -1 name)
    endif()
    if(entry STREQUAL "")
      set(problem "has an empty entry; give host names, or .domain for a domain and its subdomains")
    elseif(entry STREQUAL ".")
      set(problem "has the entry \".\", which names no domain")
    else()
      orvane_app_host_problem("${name}" name_problem)
      if(name_problem)
        set(problem "has the entry \"${entry}\", which ${name_problem}")
      elseif(NOT name MATCHES "\\.")
        set(problem "has the entry \"${entry}\", a single label; give a name with at least two labels")
      endif()
    endif()
    if(problem)
      break()
    endif()
  endforeach()
  set(${result_var} "${problem}" PARENT_SCOPE)
endfunction()

# Domains under which any customer, an attacker too, can open a tenant of their own: listed as
# ".domain", every tenant's pages would stay in the window. A firm lists its own tenant's host.
set(ORVANE_SHARED_SIGN_IN_DOMAINS
    okta.com oktapreview.com okta-emea.com onelogin.com auth0.com b2clogin.com
    microsoftonline.com ciamlogin.com amazoncognito.com pingone.com pingone.eu pingidentity.com
    my.salesforce.com force.com duosecurity.com jumpcloud.com cloudflareaccess.com google.com
    microsoft.com live.com)

# Sets RESULT_VAR to a warning for each ".domain" entry of HOSTS that names one of the shared
# sign-in domains above or a name below one of them, or to "" when there is none.
function(orvane_sign_in_hosts_warning hosts result_var)
  set(warning "")
  foreach(entry IN LISTS hosts)
    if(NOT entry MATCHES "^\\.")
      continue()
    endif()
    string(SUBSTRING "${entry}" 1 -1 name)
    string(TOLOWER "${name}" name)
    foreach(shared IN LISTS ORVANE_SHARED_SIGN_IN_DOMAINS)
      string(LENGTH "${shared}" shared_length)
      string(LENGTH "${name}" name_length)
      set(below FALSE)
      if(name_length GREATER shared_length)
        math(EXPR start "${name_length} - ${shared_length} - 1")
        string(SUBSTRING "${name}" ${start} -1 tail)
        if(tail STREQUAL ".${shared}")
          set(below TRUE)
        endif()
      endif()
      if(name STREQUAL shared OR below)
        string(APPEND warning "the entry \"${entry}\" lets every tenant of the shared sign-in domain "
               "${shared} stay in the window, an attacker's too; list the firm's own tenant by its "
               "exact host name instead (for example firm.${shared}). ")
        break()
      endif()
    endforeach()
  endforeach()
  string(STRIP "${warning}" warning)
  set(${result_var} "${warning}" PARENT_SCOPE)
endfunction()
