<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>tessavin::app::ContentView</name>
    <message>
        <source>Your vault never leaves this Mac. The helper only hands the encrypted vault file to the extension, which unlocks it with your master password and Secret Key.</source>
        <translation>Ihr Tresor verlässt diesen Mac nie. Der Helfer reicht nur die verschlüsselte Tresordatei an die Erweiterung weiter, die ihn mit Ihrem Master-Passwort und Ihrem Secret Key entsperrt.</translation>
    </message>
    <message>
        <source>Your vault never leaves this computer. The helper only hands the encrypted vault file to the extension, which unlocks it with your master password and Secret Key.</source>
        <translation>Ihr Tresor verlässt diesen Computer nie. Der Helfer reicht nur die verschlüsselte Tresordatei an die Erweiterung weiter, die ihn mit Ihrem Master-Passwort und Ihrem Secret Key entsperrt.</translation>
    </message>
    <message>
        <source>Tessavin Browser Helper</source>
        <translation>Tessavin Browser Helper</translation>
    </message>
    <message>
        <source>Lets the Tessavin extension in Chrome, Edge, Brave and Firefox use your vault.</source>
        <translation>Lässt die Tessavin-Erweiterung in Chrome, Edge, Brave und Firefox auf Ihren Tresor zugreifen.</translation>
    </message>
    <message>
        <source>No supported browser found. Install Chrome, Edge, Brave or Firefox, open it once, then click Check again.</source>
        <translation>Kein unterstützter Browser gefunden. Installieren Sie Chrome, Edge, Brave oder Firefox, öffnen Sie ihn einmal und klicken Sie dann auf „Erneut prüfen“.</translation>
    </message>
    <message>
        <source>Tessavin vault</source>
        <translation>Tessavin-Tresor</translation>
    </message>
    <message>
        <source>Found</source>
        <translation>Gefunden</translation>
    </message>
    <message>
        <source>macOS blocked access. Click Check again and choose Allow.</source>
        <translation>macOS hat den Zugriff blockiert. Klicken Sie auf „Erneut prüfen“ und wählen Sie „Erlauben“.</translation>
    </message>
    <message>
        <source>The system refused access to the vault file. Check its permissions, then click Check again.</source>
        <translation>Das System hat den Zugriff auf die Tresordatei verweigert. Prüfen Sie ihre Berechtigungen und klicken Sie dann auf „Erneut prüfen“.</translation>
    </message>
    <message>
        <source>Not found: open Tessavin and create a vault</source>
        <translation>Nicht gefunden: Öffnen Sie Tessavin und legen Sie einen Tresor an</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Verbunden</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>Nicht verbunden</translation>
    </message>
    <message>
        <source>Connected to another copy</source>
        <translation>Mit einer anderen Kopie verbunden</translation>
    </message>
    <message>
        <source>Check again</source>
        <translation>Erneut prüfen</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Trennen</translation>
    </message>
    <message>
        <source>Reconnect</source>
        <translation>Neu verbinden</translation>
    </message>
    <message>
        <source>Connect browsers</source>
        <translation>Browser verbinden</translation>
    </message>
</context>
<context>
    <name>tessavin::app::HelperApp</name>
    <message>
        <source>Tessavin Browser Helper</source>
        <translation>Tessavin Browser Helper</translation>
    </message>
    <message>
        <source>New Window</source>
        <translation>Neues Fenster</translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>Fenster schließen</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
</context>
</TS>
