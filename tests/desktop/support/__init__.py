"""The desktop tests' library: the run of a test file (suite), fresh folders (folders), the program
and its test probe (program), the WebKitWebDriver session (driver), the page as an operator uses
it (page), the device simulator (simulator) and the X display (x11).

Every resource is a context manager that ends what it started on leaving its block, whether the
block passed or failed."""
