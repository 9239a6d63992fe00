"""The codes of sqh.notes and sqh-api.json: ownership, null arguments, registers,
and the checked build's policies."""

# What an entry point hands the host, as its result or in an out slot, has a
# fate: `free:FUNCTION`, the host releases it with FUNCTION (one of RELEASERS,
# or an entry point of the list); or `until:CODE`, memory the host never
# releases (SQLite's, or the host's own handed back), valid as CODE says.
RELEASERS = {
    "free": "the C run time's `free`: on Windows the export `free` of msvcrt.dll (cdecl), "
            "whatever run time the host uses",
    "sqh_free": "`sqh_free`: memory that SQLite allocated for the host",
}
VALID_UNTIL = {
    "process": "for the life of the process",
    "iterator": "until the changeset iterator moves on (`sqh_changeset_next`, "
                "`sqh_changeset_finalize`) or the conflict handler that received it returns",
    "call": "until the next call on the same connection",
    "row": "until the next `sqh_step`, `sqh_reset` or `sqh_finalize` of the statement, or "
           "until another `sqh_column_*` call converts the same column",
    "statement": "until the statement is finalized or prepared again",
    "name": "until the statement is finalized or prepared again, or the same name is asked "
            "for again",
    "value": "until the value is converted again or the callback that received it returns",
    "callback": "only during the callback in which it was obtained",
    "library": "only until the next call into the library",
    "connection": "while the connection stays open",
    "attached": "while the database stays attached to the connection",
    "registered": "while it stays registered",
    "aggregate": "until the aggregate's final call; SQLite frees it",
    "builder": "until the string builder is next changed, reset or finished",
    "filename": "as long as the filename it was read from",
    "input": "as long as the host's own text it points into",
    "host": "as long as the host keeps it: the host's own memory or value, handed back",
    "check": "until the integrity check's next step, unlock, test SQL or close",
    "advisor": "until the index advisor is destroyed",
}
# Where a result comes back (ResultKind.register).
REGISTERS = {"eax": "in EAX", "st0": "in the x87 register ST(0), as stdcall returns a float, "
             "not in EAX", "none": "no result"}
ZERO_CODES = {
    "value": "0 is an ordinary number",
    "allowed": "0 is allowed; `zero_means` says what it does",
    "answered": "0 is a mistake, answered without harm as `zero_means` says",
    "forbidden": "0 must not be passed",
}
# How the checked build checks a handle parameter before SQLite is called.
CHECKED_POLICIES = {
    "strict": "refused unless it is a live object of the kind",
    # Virtual-table methods receive contexts and values the library never
    # sees, so an unknown one is passed on.
    "lenient": "refused when it has ended or is a live object of another kind",
    # FTS5's interface and contexts reach the host only through wrapped
    # callbacks, so one whose callback returned is late even inside another.
    "callback": "refused once the callback that received it has returned (also inside another "
                "callback) or when it is a live object of another kind",
}
