"""The recording service (recording_service.py) in its own process."""

import os

from .process import ServiceProcess


class RecordingService(ServiceProcess):
    def __init__(self):
        super().__init__(os.path.join(os.path.dirname(__file__), "recording_service.py"))
        self.other_port = int(self.process.stdout.readline())

    def received(self, listener="service"):
        """Requests that `listener` ("service" or "other") received."""
        return [r for r in self.requests() if r["listener"] == listener]

    def release(self):
        """Ends the requests that the "hold" mode holds."""
        self._call("POST", "/_release", {})
