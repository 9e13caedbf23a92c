# The compiled part of dorvanel_tools; dorvanel_tools.grid and dorvanel_tools.mapf wrap and
# document it.
from typing import List, Optional, Tuple

import numpy as np
import numpy.typing as npt

_Pair = Tuple[int, int]

class GridPlanner:
    def __init__(self, free: object, moves: int, costs: object) -> None: ...
    @property
    def shape(self) -> _Pair: ...
    @property
    def headings(self) -> List[_Pair]: ...
    def route(self, start: object, heading: object, goal: object, penalty: float,
              goal_heading: Optional[object]) -> Tuple[float, npt.NDArray[np.int64], int]: ...
    def follow(self, field: object, start: object, heading: object, goal: object, penalty: float,
               goal_heading: Optional[object]) -> Tuple[float, npt.NDArray[np.int64], int]: ...
    def routes(self, starts: object, headings: object, goals: object, penalty: float,
               goal_headings: Optional[object], threads: int
               ) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.int64], npt.NDArray[np.int64],
                          npt.NDArray[np.int64]]: ...
    def distances(self, goal: object, penalty: float,
                  goal_heading: Optional[object]) -> npt.NDArray[np.float64]: ...

def plan_fleet(free: object, starts: object, goals: object, headings: Optional[object], turns: bool,
               time_limit: float, seed: int, improve: bool, threads: int
               ) -> Tuple[npt.NDArray[np.int64], npt.NDArray[np.int64], npt.NDArray[np.int64], int,
                          float, float, bool, int]: ...
