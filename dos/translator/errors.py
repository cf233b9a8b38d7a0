"""The two ways a translation ends early."""


class TranslateError(Exception):
    """The input holds something this translator refuses: a form with no
    exact 8086 translation, or text it cannot read. `line` is the input
    line, or None for the file as a whole."""

    def __init__(self, message, line=None):
        super().__init__(message)
        self.message, self.line = message, line


class InternalError(Exception):
    """A fault of the translator itself, found while lowering `line`: the
    input may be fine."""

    def __init__(self, message, line=None):
        super().__init__(message)
        self.message, self.line = message, line
