"""Stand-in for the QAOA runner package, used by the tests in place of the real
package, which is not installed here.

It offers only what the QAOA clients call: ``__version__`` and, in
``kestrin_qaoa.runners``, the runner classes with their ``run`` method. Instead
of running circuits it enumerates every assignment of a small problem.
"""

__version__ = "0.0.0+stand-in"
