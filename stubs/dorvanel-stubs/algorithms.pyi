from typing import Dict, List, Set, overload

from typing_extensions import disjoint_base

from .workspace import Edge, Vector2d, Vertex, Workspace

@disjoint_base
class PathInfo:
    def __init__(self) -> None: ...
    @property
    def path(self) -> List[Edge]: ...
    @property
    def cost(self) -> float: ...

@overload
def get_path_gbrs(
    workspace: Workspace,
    init_direction: Vector2d,
    vs: Vertex,
    ends: Set[Vertex],
    cost: Dict[Edge, float],
    rotation_penalty: float,
) -> PathInfo: ...
@overload
def get_path_gbrs(
    workspace: Workspace,
    init_direction: Vector2d,
    vs: Vertex,
    ends: Set[Edge],
    cost: Dict[Edge, float],
    rotation_penalty: float,
) -> PathInfo: ...
