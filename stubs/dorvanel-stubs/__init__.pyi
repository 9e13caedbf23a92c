from . import algorithms as algorithms
from . import workspace as workspace
