"""Pass 5: the 8086 assembly text for GNU as."""

HEADER = ("\t.code16", "\t.arch i8086")


class Output:
    """The lines made so far, and the local labels the lowering needs."""

    def __init__(self):
        self.lines = list(HEADER)
        self.label_count = 0

    def emit(self, text):
        self.lines.append("\t" + text)

    def label(self, name):
        self.lines.append(f"{name}:")

    def directive(self, text):
        self.lines.append("\t" + text)

    def local(self):
        self.label_count += 1
        return f".Lx86_{self.label_count}"

    def text(self):
        return "\n".join(self.lines) + "\n"
