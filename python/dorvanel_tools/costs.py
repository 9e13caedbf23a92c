"""``check_costs``: find the entries of a cost dict that the search would use as they are.

The module checks nothing about the numbers it is given: a NaN, an infinite
or a negative cost enters route costs unchanged and can make the search
return nonsense, and the ``TypeError`` for a value that is not a number
repeats the whole dict without saying which entry is wrong. This helper
names the first bad entries instead.
"""

from __future__ import annotations

import math
from numbers import Real
from typing import Any, List, Mapping

from dorvanel.workspace import Edge

# How many bad entries the message names before it only counts the rest.
SHOWN = 5


def _problem(key: object, value: object) -> str | None:
    if not isinstance(key, Edge):
        return f"the key {key!r} is not an Edge"
    if not isinstance(value, Real):
        return f"{key!r}: {value!r} is not a number"
    number = float(value)
    if math.isnan(number):
        return f"{key!r}: the cost is NaN"
    if math.isinf(number):
        return f"{key!r}: the cost is infinite"
    if number < 0:
        return f"{key!r}: the cost {value!r} is negative"
    return None


def check_costs(cost: Mapping[Any, Any]) -> None:
    """Raise ``ValueError`` naming the first entries of ``cost`` that are not finite numbers >= 0.

    Keys must be ``Edge`` objects and values real numbers (ints, bools,
    floats, numpy scalars), as the module takes them; the check reads the
    dict and changes nothing.
    """
    problems: List[str] = []
    bad = 0
    for key, value in cost.items():
        problem = _problem(key, value)
        if problem is not None:
            bad += 1
            if len(problems) < SHOWN:
                problems.append(problem)
    if bad:
        more = f"; and {bad - SHOWN} more" if bad > SHOWN else ""
        raise ValueError(f"{bad} bad cost entr{'y' if bad == 1 else 'ies'}: " + "; ".join(problems) + more)
