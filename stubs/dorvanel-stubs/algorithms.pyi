from typing import Dict, List, Set, SupportsFloat, SupportsIndex, TypeVar, Union, overload

from typing_extensions import disjoint_base

from .workspace import Edge, Vector2d, Vertex, Workspace, _Float

# The values of a cost dict may be of any one type that converts to float: a
# dict is invariant in its values, so a dict[Edge, int] is no Dict[Edge, float].
_Cost = TypeVar("_Cost", bound=Union[SupportsFloat, SupportsIndex])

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
    cost: Dict[Edge, _Cost],
    rotation_penalty: _Float,
) -> PathInfo: ...
@overload
def get_path_gbrs(
    workspace: Workspace,
    init_direction: Vector2d,
    vs: Vertex,
    ends: Set[Edge],
    cost: Dict[Edge, _Cost],
    rotation_penalty: _Float,
) -> PathInfo: ...
