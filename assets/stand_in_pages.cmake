# The pages that stand in for one the window could not show. They share assets/stand_in.html.in;
# each fills its heading, text and button. The button's address is left as the placeholder
# {{retry_address}}, which the program fills when it serves the page: the service's entry address,
# or the address the page stands in for.
set(STAND_IN_PAGES offline certificate stopped sent_away unavailable)

set(offline_HEADING "You are offline")
set(offline_TEXT "ORVANE needs an internet connection to open your practice. Check your connection and try again. Nothing you have already saved is lost.")
set(offline_BUTTON "Try again")

set(certificate_HEADING "The secure connection could not be verified")
set(certificate_TEXT "ORVANE could not confirm that it is connected to your practice, so it did not open it. This happens on networks that intercept secure connections, such as some hotel or public Wi-Fi, and when this computer's date and time are wrong. Nothing you have already saved is lost.")
set(certificate_BUTTON "Try again")

set(stopped_HEADING "ORVANE stopped unexpectedly")
set(stopped_TEXT "The page stopped working again soon after it was brought back. Reload it to carry on where you were. Nothing you have already saved is lost.")
set(stopped_BUTTON "Reload")

set(sent_away_HEADING "Your practice sent ORVANE to another site")
set(sent_away_TEXT "Opening your practice led to a site that ORVANE does not show in its window, so it was handed to your web browser instead. When you are done there, try again here. Nothing you have already saved is lost.")
set(sent_away_BUTTON "Try again")

set(unavailable_HEADING "Your practice is not available right now")
set(unavailable_TEXT "The ORVANE service did not answer as it should. ORVANE opens your practice by itself as soon as the service answers again. Nothing you have already saved is lost.")
set(unavailable_BUTTON "Try again")
