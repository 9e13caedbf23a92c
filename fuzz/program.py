"""Decodes the fuzzer's bytes into a program: a list of Python statements
over the names of prelude.py.

Every choice is read from an atheris.FuzzedDataProvider, so the same bytes
(and the same set of avoided families) always give the same program, and a
crashing input replays exactly. When the bytes run out every choice reads as
its first option, which is always a plain, well-formed one.

Families of known faults can be left out while they are unfixed, so that the
fuzzer looks past them (see AVOIDABLE).
"""

# Family -> what is left out.
AVOIDABLE = {
    "pickle01": "pickle protocols 0 and 1, __reduce__, __reduce_ex__(0|1), copyreg's reconstructor",
    "basetype": "calling or patching the binding library's shared base type",
    "slotread": "class-level __hash__/__eq__/__del__ hooks on Vertex and Edge that edit graphs",
    "recursion": "conversion hooks that recurse through the module (recurse())",
    "othermod": "the other pybind11 module (othermod) in programs, and the check that its objects work and die",
}

KINDS = ("vec", "vtx", "edg", "gr", "ws", "pi")
CLASS_OF = {"vec": "Vector2d", "vtx": "Vertex", "edg": "Edge", "gr": "Graph",
            "ws": "Workspace", "pi": "PathInfo"}
CLASS_NAMES = tuple(CLASS_OF.values())
KIND_OF = {cls: kind for kind, cls in CLASS_OF.items()}
# Python subclasses of every class beside the hostile ones (which have a
# __dict__), by kind: without slots, and with slots of their own.
SUBCLASSES = ("SLOTTED", "FIELDED")
SLOTS = 3
MAX_STATEMENTS = 40

FLOATS = ("1.0", "0.0", "-0.0", "0.5", "-1.0", "3", "True", "inf", "-inf", "nan",
          "1e308", "-1e308", "5e-324", "2.0**53 + 1", "10**400", "INT_MAX", "FSub(2.5)")
INTS = ("1", "0", "-1", "2", "3", "8", "True", "INT_MAX", "INT_MIN", "INT_MAX + 1",
        "INT_MIN - 1", "2**63", "2**64", "10**30", "ISub(4)", "3.0")
WRONG = ("None", "'1'", "b'x'", "()", "[]", "(1.0,)", "(1.0, 2.0, 3.0)", "object()",
         "frozenset()", "{}", "print", "Vector2d", "BASE")

# Acts: what a hook does when it runs.
PLAIN_ACTS = (
    "None", "raise ValueError('hook')", "raise TypeError('hook')",
    "raise KeyboardInterrupt", "raise SystemExit(3)", "raise MemoryError",
    "raise RecursionError", "raise GeneratorExit", "collect()",
    "S[{i}].clear()", "S[{i}].add(Vertex({n}))", "S[{i}].add(E({n}, 1))", "D[{i}].clear()",
    "D[{i}][E({n}, 1)] = 2.0", "D[{i}].popitem()", "vec[{i}] += Vector2d(1, 1)",
    "vec[{i}].x = nan", "edg[{i}].endPointX = Vertex({n})", "ws[{i}] = None; collect()",
    "pi[{i}] = None; obj[{i}] = None; collect()", "ws[{i}].grid_length = -1.0",
    "search({i})", "len(gr[{i}].vertices)", "len(ws[{i}].graph.edges)", "repr(pi[{i}].path)",
    "restore_slots()", "reinit({i})",
)
# Acts that edit graphs or workspaces: left out of class-level hash/eq hooks
# when "slotread" is avoided.
GRAPH_ACTS = (
    "gr[{i}].remove(Vertex({n}))", "gr[{i}].insert(E({n}, {n}))", "gr[{i}].remove(edg[{i}])",
    "ws[{i}].graph.remove(Vertex({n}))", "ws[{i}].graph.insert(Vertex({n}))",
    "ws[{i}].set_mapping(Vertex({n}), Vector2d({n}, 9))", "ws[{i}] = Workspace(2, 2, 1.0); collect()",
    "[gr[{i}].remove(v) for v in gr[{i}].vertices]", "grow(gr[{i}])", "empty(gr[{i}])",
    "grow(ws[{i}].graph)", "empty(ws[{i}].graph)",
)
RECURSIVE_ACTS = ("recurse()",)
# Acts that read members and keep them: run from a weak reference's callback
# or a finalizer while a member reference is freed, they may read that very
# member again.
MEMBER_READ_ACTS = (
    "obj[{i}] = edg[{i}].endPointX", "obj[{i}] = edg[{i}].endPointY", "obj[{i}] = ws[{i}].graph",
    "obj[{i}] = pi[{i}].path", "obj[{i}] = [e.endPointY for e in pi[{i}].path]",
)
ACTS = PLAIN_ACTS + GRAPH_ACTS + RECURSIVE_ACTS + MEMBER_READ_ACTS

SLOT_NAMES = ("__hash__", "__eq__", "__repr__", "__del__", "__float__", "__index__",
              "__len__", "__iter__", "__getitem__", "__init__")

# Members callable on each class, for calls with any self and any arguments.
MEMBERS = {
    "Vector2d": ("__init__", "get_unit_vector", "get_angle_df", "__add__", "__iadd__", "__sub__",
                 "__isub__", "__eq__", "__rshift__", "__lshift__", "__repr__", "__hash__"),
    "Vertex": ("__init__", "__repr__", "__eq__", "__hash__"),
    "Edge": ("__init__", "__repr__", "__hash__", "__eq__"),
    "Graph": ("__init__", "insert", "remove", "exists", "get_dt_predecessors", "get_dt_successors"),
    "Workspace": ("__init__", "set_mapping", "get_cord", "get_inv_cord", "__getitem__", "__setitem__"),
    "PathInfo": ("__init__",),
}
PROPERTIES = {
    "Vector2d": ("x", "y"), "Vertex": ("id",), "Edge": ("endPointX", "endPointY"),
    "Graph": ("vertices", "edges"), "Workspace": ("grid_length", "graph"), "PathInfo": ("path", "cost"),
}


class Generator:
    def __init__(self, fdp, avoid=frozenset()):
        self.fdp = fdp
        self.avoid = frozenset(avoid)

    # An avoided family never changes what the bytes decode to: its statement
    # or act is decoded as usual and then replaced by a harmless one, so that
    # an input means the same program, less the avoided parts, under any
    # setting (and the seed corpus serves every setting).

    def avoided(self, family, statement, instead="collect()"):
        return instead if family in self.avoid else statement

    # -- choices --------------------------------------------------------

    def choose(self, options):
        return options[self.fdp.ConsumeIntInRange(0, len(options) - 1)]

    def index(self):
        return self.fdp.ConsumeIntInRange(0, SLOTS - 1)

    def small(self, low=-2, high=12):
        return self.fdp.ConsumeIntInRange(low, high)

    def one_of(self, *makers):
        return self.choose(makers)()

    # -- expressions ----------------------------------------------------

    def act(self, edits_graphs_ok=True):
        act = self.choose(ACTS)
        if act == "None":
            return "None"
        text = repr(act.format(i=self.index(), n=self.small(0, 9)))
        if act in RECURSIVE_ACTS:
            return self.avoided("recursion", text, "None")
        if act in GRAPH_ACTS and not edits_graphs_ok:
            return self.avoided("slotread", text, "None")
        return text

    def float_(self):
        return self.one_of(
            lambda: repr(float(self.small())),
            lambda: self.choose(FLOATS),
            lambda: repr(self.fdp.ConsumeFloat()),
            lambda: f"Num({self.choose(FLOATS)}, {self.act()})",
            lambda: self.wrong(),
        )

    def int_(self):
        return self.one_of(
            lambda: str(self.small()),
            lambda: self.choose(INTS),
            lambda: f"Num({self.choose(INTS)}, {self.act()})",
            lambda: self.wrong(),
        )

    def wrong(self):
        return self.one_of(
            lambda: self.choose(WRONG),
            lambda: f"{self.choose(KINDS)}[{self.index()}]",
            lambda: f"obj[{self.index()}]",
            lambda: f"Liar({self.small()}, {self.act()})",
        )

    def grid_size(self):
        """n, m of a grid: small, or failing before any allocation (non-positive,
        or more cells than vertex ids); never a grid of millions of cells."""
        return self.one_of(
            lambda: (str(self.small(-1, 6)), str(self.small(-1, 6))),
            lambda: (self.choose(("INT_MIN", "-1", "0")), self.int_()),
            lambda: (self.choose(("INT_MAX", "2**16", "10**30")), self.choose(("INT_MAX", "2**16", "-1"))),
            lambda: (f"Num({self.small(0, 5)}, {self.act()})", str(self.small(0, 5))),
            lambda: (self.choose(("3.0", "None", "'3'", "True")), "3"),
            # Just past the constructor's interval between signal checks in
            # the release build, so that handlers run inside it there too.
            lambda: ("130", "130"),
        )

    def value(self, kind):
        """An expression meant as a `kind` argument: mostly right, sometimes
        hostile, never constructed, a member reference, or of another kind."""
        cls = CLASS_OF[kind]
        return self.one_of(
            lambda: f"{kind}[{self.index()}]",
            lambda: self.fresh(kind),
            lambda: self.reference(kind),
            lambda: f"sub({cls}, {self.act()}, {self.ctor_args(kind)})".replace(", )", ")"),
            lambda: f"{self.choose(SUBCLASSES)}[{cls}]({self.ctor_args(kind)})",
            lambda: self.choose((f"new({cls})", f"new(HOSTILE[{cls}])", f"new(mix({cls}, Vertex))")),
            lambda: self.wrong(),
        )

    def ctor_args(self, kind):
        if kind == "vec":
            return f"{self.float_()}, {self.float_()}"
        if kind == "vtx":
            return self.int_()
        if kind == "edg":
            return f"{self.value('vtx')}, {self.value('vtx')}"
        if kind == "ws" and self.fdp.ConsumeBool():
            n, m = self.grid_size()
            return f"{n}, {m}, {self.float_()}"
        return ""

    def fresh(self, kind):
        return f"{CLASS_OF[kind]}({self.ctor_args(kind)})"

    def reference(self, kind):
        i, j = self.index(), self.index()
        return {
            "vec": lambda: self.choose((f"ws[{i}].get_cord(vtx[{j}])", f"ws[{i}][vtx[{j}]]")),
            "vtx": lambda: self.choose((f"edg[{i}].endPointX", f"edg[{i}].endPointY",
                                        f"ws[{i}][vec[{j}]]", f"pi[{i}].path[{j}].endPointY")),
            "edg": lambda: f"pi[{i}].path[{self.small(-1, 3)}]",
            "gr": lambda: f"ws[{i}].graph",
            "ws": lambda: f"ws[{i}]",
            "pi": lambda: f"pi[{i}]",
        }[kind]()

    def pair(self):
        a, b = self.float_(), self.float_()
        return self.one_of(
            lambda: f"({a}, {b})",
            lambda: f"[{a}, {b}]",
            lambda: f"Seq([{a}, {b}], {self.act()}, {self.choose(('None', '2', '1', '3', '-1', '2**63'))})",
            lambda: self.choose(("(1.0,)", "(1.0, 2.0, 3.0)", "'ab'", "b'ab'", "{1.0: 2.0}", "range(2)")),
            lambda: f"vec[{self.index()}]",
        )

    def elements(self, kind):
        return ", ".join(self.value(kind) for _ in range(self.small(0, 3)))

    def set_(self, kind=None):
        kind = kind or self.choose(("vtx", "edg"))
        return self.one_of(
            lambda: f"S[{self.index()}]",
            lambda: "{" + (self.elements(kind) or f"{kind}[0]") + "}",
            lambda: f"HSet([{self.elements(kind)}], {self.act()})",
            lambda: self.choose((f"set(gr[{self.index()}].vertices)", f"ws[{self.index()}].graph.edges",
                                 f"frozenset(S[{self.index()}])", f"list(S[{self.index()}])")),
            lambda: self.wrong(),
        )

    def dict_(self):
        i = self.index()
        return self.one_of(
            lambda: f"D[{i}]",
            lambda: f"costs(ws[{i}], {self.float_()})",
            lambda: f"HDict(costs(ws[{i}]), {self.act()})",
            lambda: "{" + f"{self.value('edg')}: {self.float_()}, {self.value('edg')}: {self.float_()}" + "}",
            lambda: f"dict(costs(ws[{i}]), **{{}})",
            lambda: self.wrong(),
        )

    def any_(self):
        return self.one_of(
            lambda: self.value(self.choose(KINDS)),
            self.float_, self.int_, self.pair, self.set_, self.dict_, self.wrong,
        )

    # -- statements -----------------------------------------------------

    def statement(self):
        return self.one_of(
            self.assign, self.vector_op, self.value_op, self.graph_op, self.workspace_op,
            self.search_op, self.path_op, self.member_call, self.property_op,
            self.protocol_op, self.base_op, self.slot_op, self.container_op, self.drop, self.alarm,
            self.construct_op, self.other_op,
        )

    def assign(self):
        kind = self.choose(KINDS)
        return f"{kind}[{self.index()}] = {self.value(kind)}"

    def vector_op(self):
        i, a, b = self.index(), self.value("vec"), self.value("vec")
        return self.choose((
            f"obj[{i}] = {a} + {b}", f"obj[{i}] = {a} - {b}", f"obj[{i}] = {a} >> {b}",
            f"obj[{i}] = {a} << {b}", f"vec[{i}] += {b}", f"vec[{i}] -= {b}",
            f"obj[{i}] = {a} == {b}", f"obj[{i}] = {a} != {b}", f"obj[{i}] = {a} < {b}",
            f"obj[{i}] = ({a}).get_unit_vector()", f"obj[{i}] = ({a}).get_angle_df({b})",
            f"vec[{i}].x = {self.float_()}", f"vec[{i}].y = {self.float_()}",
            f"obj[{i}] = {a} + {self.any_()}", f"obj[{i}] = {self.any_()} - {a}",
            f"vec[{i}] = Vector2d(x={self.float_()}, y={self.float_()})",
        ))

    def value_op(self):
        kind = self.choose(("vtx", "edg", "vec"))
        a, b, i = self.value(kind), self.value(kind), self.index()
        return self.choose((
            f"obj[{i}] = hash({a})", f"obj[{i}] = repr({a})", f"obj[{i}] = {a} == {b}",
            f"obj[{i}] = {{{a}, {b}}}", f"obj[{i}] = {a} in S[{self.index()}]",
            f"D[{i}][{self.value('edg')}] = {self.float_()}",
            f"edg[{i}].endPointX = {self.value('vtx')}", f"edg[{i}].endPointY = {self.any_()}",
            f"obj[{i}] = Edge(v1={self.value('vtx')}, v2={self.value('vtx')})",
            f"obj[{i}] = Vertex(id={self.int_()})",
            f"({a}).__init__({self.ctor_args(kind)})",
        ))

    def graph_op(self):
        g = self.choose((f"gr[{self.index()}]", f"ws[{self.index()}].graph"))
        item = self.one_of(lambda: self.value("vtx"), lambda: self.value("edg"))
        i = self.index()
        return self.choose((
            f"({g}).insert({item})", f"({g}).remove({item})", f"obj[{i}] = ({g}).exists({item})",
            f"obj[{i}] = ({g}).vertices", f"obj[{i}] = ({g}).edges", f"obj[{i}] = len(({g}).edges)",
            f"obj[{i}] = ({g}).get_dt_successors({item})", f"obj[{i}] = ({g}).get_dt_predecessors({item})",
            f"({g}).insert(item={item})", f"({g}).remove({self.any_()})",
        ))

    def workspace_op(self):
        w, i = self.value("ws"), self.index()
        key = self.one_of(lambda: self.value("vec"), lambda: self.value("vtx"), self.pair)
        return self.choose((
            f"ws[{i}] = {self.fresh('ws')}",
            f"ws[{i}] = Workspace(n={self.int_()}, m={self.int_()}, l={self.float_()})",
            f"({w}).grid_length = {self.float_()}", f"obj[{i}] = ({w}).grid_length",
            f"({w}).set_mapping({self.value('vtx')}, {self.value('vec')})",
            f"({w}).set_mapping({self.value('vec')}, {self.value('vtx')})",
            f"({w}).set_mapping(v={self.value('vec')}, c={self.value('vtx')})",
            f"obj[{i}] = ({w}).get_cord({self.value('vtx')})",
            f"obj[{i}] = ({w}).get_inv_cord({self.value('vec')})",
            f"obj[{i}] = ({w})[{key}]", f"({w})[{key}] = {self.any_()}",
            f"({w})[{self.value('vtx')}] = {self.pair()}",
            f"obj[{i}] = ({w}).graph",
        ))

    def search_op(self):
        kind = self.choose(("vtx", "edg"))
        args = [self.value("ws"), self.value("vec"), self.value("vtx"), self.set_(kind),
                self.dict_(), self.float_()]
        i = self.index()
        return self.one_of(
            lambda: f"pi[{i}] = get_path_gbrs({', '.join(args)})",
            lambda: f"pi[{i}] = get_path_gbrs(" + ", ".join(
                f"{k}={v}" for k, v in zip(("workspace", "init_direction", "vs", "ends", "cost",
                                            "rotation_penalty"), args)) + ")",
            lambda: f"pi[{i}] = get_path_gbrs({', '.join(args[:self.small(0, 5)])})",
            lambda: f"pi[{i}] = search({self.index()}, {self.index()})",
            lambda: f"pi[{i}] = compared_search({', '.join(args)})",
        )

    def path_op(self):
        p, i = self.value("pi"), self.index()
        return self.choose((
            f"obj[{i}] = ({p}).path", f"obj[{i}] = ({p}).cost", f"edg[{i}] = ({p}).path[{self.small(-1, 3)}]",
            f"({p}).path[{self.small(-1, 3)}].endPointX = {self.value('vtx')}",
            f"obj[{i}] = [e.endPointY.id for e in ({p}).path]",
            f"pi[{i}] = PathInfo()", f"({p}).__init__()",
        ))

    def member_call(self):
        """Any member of any class, called on any self with any arguments."""
        cls = self.choose(CLASS_NAMES)
        member = self.choose(MEMBERS[cls])
        args = ", ".join(self.any_() for _ in range(self.small(0, 3)))
        self_ = self.one_of(lambda: self.value(self.choose(KINDS)), self.any_)
        return f"obj[{self.index()}] = {cls}.{member}({self_}{', ' if args else ''}{args})"

    def property_op(self):
        cls = self.choose(CLASS_NAMES)
        prop = self.choose(PROPERTIES[cls])
        target = self.one_of(lambda: self.value(self.choose(KINDS)), self.any_)
        return self.choose((
            f"obj[{self.index()}] = {cls}.{prop}.__get__({target})",
            f"{cls}.{prop}.__set__({target}, {self.any_()})",
            f"{cls}.{prop}.__delete__({target})",
            f"obj[{self.index()}] = {cls}.{prop}.fget({target})",
            f"del ({target}).{prop}",
        ))

    def protocol_op(self):
        x = self.one_of(lambda: self.value(self.choose(KINDS)), self.any_)
        cls = self.one_of(lambda: self.choose(CLASS_NAMES), lambda: f"HOSTILE[{self.choose(CLASS_NAMES)}]",
                          lambda: f"{self.choose(SUBCLASSES)}[{self.choose(CLASS_NAMES)}]")
        # A member reference, and an act that reads the same member again.
        member = self.reference(self.choose(("vtx", "edg", "gr")))
        read = repr(f"obj[{self.index()}] = {member}")
        protocol, i = self.small(0, 5), self.index()
        old_protocol = "pickle01" if protocol < 2 else None
        family, statement = self.choose((
            (None, f"obj[{i}] = copy.copy({x})"),
            (None, f"obj[{i}] = copy.deepcopy({x})"),
            (None, f"obj[{i}] = weakref.ref({x}, lambda r: run({self.act()}))"),
            (None, f"weakref.finalize({x}, run, {self.act()})"),
            (None, f"obj[{i}] = weakref.ref({member}, lambda r: run({read}))"),
            (None, f"weakref.finalize({member}, run, {read})"),
            (None, f"({x}).__class__ = {cls}"),
            (None, f"obj[{i}] = new({cls})"),
            (None, f"obj[{i}] = mix({cls}, {self.choose(CLASS_NAMES)})({self.int_()})"),
            (None, f"obj[{i}] = copyreg.__newobj__({cls})"),
            ("pickle01", f"obj[{i}] = ({x}).__reduce__()"),
            ("pickle01", f"obj[{i}] = copyreg._reconstructor({cls}, {self.choose(('object', 'BASE'))}, None)"),
            (old_protocol, f"obj[{i}] = pickle.dumps({x}, {protocol})"),
            (old_protocol, f"obj[{i}] = pickle.loads(pickle.dumps({x}, {protocol}))"),
            (old_protocol, f"obj[{i}] = ({x}).__reduce_ex__({protocol})"),
        ))
        return self.avoided(family, statement) if family else statement

    def base_op(self):
        cls = self.choose(CLASS_NAMES)
        return self.avoided("basetype", self.choose((
            "obj[0] = BASE()", f"obj[0] = BASE.__new__({cls})", f"obj[0] = {cls}.__mro__[1]()",
            f"BASE.__init__({self.value(self.choose(KINDS))})", "obj[0] = BASE.__new__(BASE)",
            f"setslot(BASE, {self.choose(SLOT_NAMES)!r}, {self.act()})",
            f"obj[0] = type('Sub', (BASE,), {{}})()",
        )))

    def slot_op(self):
        # Mostly the element types' hash and equality: what the interpreter
        # calls while the module builds sets of them.
        cls = self.one_of(lambda: self.choose(("Vertex", "Edge")), lambda: self.choose(CLASS_NAMES),
                          lambda: f"HOSTILE[{self.choose(CLASS_NAMES)}]")
        name = self.one_of(lambda: self.choose(("__hash__", "__eq__")), lambda: self.choose(SLOT_NAMES))
        reads_containers = name in ("__hash__", "__eq__", "__del__") and ("Vertex" in cls or "Edge" in cls)
        act = self.act(edits_graphs_ok=not reads_containers)
        return self.choose((
            f"setslot({cls}, {name!r}, {act})",
            f"setslot({cls}, {name!r}, None, none=True)",
            "restore_slots()",
        ))

    def container_op(self):
        i = self.index()
        return self.choose((
            f"S[{i}] = {self.set_()}", f"D[{i}] = {self.dict_()}", f"S[{i}].add({self.value('vtx')})",
            f"S[{i}].add({self.value('edg')})", f"S[{i}].discard({self.any_()})",
            f"D[{i}][{self.any_()}] = {self.float_()}", f"D[{i}].clear()",
            f"obj[{i}] = {self.any_()}",
        ))

    def construct_op(self):
        """Constructors run on the objects of U, whose construction a hook
        (a conversion hook of the arguments, a handler, a subclass's
        __init__) may enter again through reinit()."""
        i, cls = self.index(), self.one_of(lambda: "Workspace", lambda: self.choose(CLASS_NAMES))
        args = self.ctor_args(KIND_OF[cls])
        return self.choose((
            f"U[{i}] = new({cls}); {cls}.__init__(U[{i}], {args})",
            f"{cls}.__init__(U[{i}], {args})",
            f"U[{i}] = new(HOSTILE[{cls}]); setslot(HOSTILE[{cls}], '__init__', 'reinit({i})'); "
            f"U[{i}].__init__({args})",
            f"obj[{i}] = U[{i}]",
            f"U[{i}] = {self.value(self.choose(KINDS))}",
            # Re-entered from a handler while the grid is built, and from a
            # conversion hook of the outer call's own argument.
            f"U[{i}] = new(Workspace); alarm('reinit({i})', {self.choose(('0.002', '0.004'))}); "
            f"Workspace.__init__(U[{i}], 300, 300, 1.0)",
            f"U[{i}] = new(Workspace); Workspace.__init__(U[{i}], 3, 3, Num(1.0, 'reinit({i})'))",
        )).replace(", )", ")")

    def other_op(self):
        """The other pybind11 module, sharing the binding library with ours."""
        i, n = self.index(), self.small()
        return self.avoided("othermod", self.choose((
            f"obj[{i}] = othermod.Plain({self.int_()})",
            f"obj[{i}] = othermod.Plain({n}).twin()",
            f"obj[{i}] = othermod.Shared({n}).same()",
            f"obj[{i}] = OtherSub({n})",
            f"obj[{i}] = pickle.loads(pickle.dumps(othermod.Pickled('p'), {self.small(0, 5)}))",
            f"obj[{i}] = copy.copy(othermod.Plain({n}))",
            f"obj[{i}] = copy.deepcopy(othermod.Plain({n}))",
            f"obj[{i}] = othermod.Dynamic(); obj[{i}].cycle = obj",
            f"othermod.Plain.__init__({self.any_()}, {n})",
            f"obj[{i}] = new(othermod.Plain)",
        )))

    def alarm(self):
        return f"alarm({self.act()}, {self.choose(('0.0005', '0.002', '0.01'))})"

    def drop(self):
        return self.choose((
            f"{self.choose(KINDS + ('S', 'D', 'obj'))}[{self.index()}] = None",
            "collect()",
        ))

    def program(self):
        statements = []
        while self.fdp.remaining_bytes() and len(statements) < MAX_STATEMENTS:
            statements.append(self.statement())
        return statements


def decode(data, avoid=frozenset()):
    """The program that `data` stands for."""
    import atheris

    return Generator(atheris.FuzzedDataProvider(data), avoid).program()
