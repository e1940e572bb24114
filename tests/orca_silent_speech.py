# SPDX-License-Identifier: MIT
"""Speech for the Orca test: Orca writes every phrase to its debug log
before it hands it to its speech server, and this server gives none of
them to a synthesizer or an audio device. Orca loads it by name, as it
loads its own speech-dispatcher server, from the test's preferences."""

from orca import debug
from orca import speechserver


class SpeechServer(speechserver.SpeechServer):
    _server = None

    @staticmethod
    def getFactoryName():
        return "Silent"

    @staticmethod
    def getSpeechServers():
        return [SpeechServer.getSpeechServer()]

    @staticmethod
    def getSpeechServer(info=None):
        if SpeechServer._server is None:
            SpeechServer._server = SpeechServer()
        return SpeechServer._server

    @staticmethod
    def shutdownActiveServers():
        SpeechServer._server = None

    def getInfo(self):
        return ["Silent", "silent"]

    def getVoiceFamilies(self):
        return []

    def sayAll(self, utteranceIterator, progressCallback):
        # What Orca logs when it has no server at all.
        for context, _ in utteranceIterator:
            debug.println(debug.LEVEL_INFO, "SPEECH OUTPUT: '" + context.utterance + "'", True)
