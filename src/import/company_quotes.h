#pragma once

namespace tdwl {

class RunContext;

// Fetches the all-companies page and appends one line per "symbol=" on it, in page order.
void ReadCompanyQuotes(RunContext& run);

// Reads the companies of the page already in the run's scanner. Throws NotAQuotePage when no cell
// stands after the first "symbol=".
void ReadCompanyRows(RunContext& run);

}  // namespace tdwl
