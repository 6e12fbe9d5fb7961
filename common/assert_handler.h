// A venue display must never stop on a modal assertion dialog: toolkit
// assertion failures go to standard error instead, and the program goes on.
#pragma once

void RouteAssertsToStderr();
