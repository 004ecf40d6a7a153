from dwave.cloud import Client as _Client


class Client(_Client):
    kind = "qpu"
