"""A small kestrin session: import the module and show what it offers."""

import kestrin

print("kestrin", kestrin.__version__)
