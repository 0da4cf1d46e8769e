<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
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
<context>
    <name>tessavin::sentences</name>
    <message>
        <source>Connected. Restart %1 to finish.</source>
        <translation>Verbunden. Starten Sie %1 neu, um den Vorgang abzuschließen.</translation>
    </message>
    <message>
        <source>Connected. Restart your browsers to finish.</source>
        <translation>Verbunden. Starten Sie Ihre Browser neu, um den Vorgang abzuschließen.</translation>
    </message>
    <message>
        <source>Disconnected. The Tessavin extension can no longer reach your vault.</source>
        <translation>Getrennt. Die Tessavin-Erweiterung kann Ihren Tresor nicht mehr erreichen.</translation>
    </message>
    <message>
        <source>Could not save “%1”: %2.</source>
        <translation>„%1“ konnte nicht gespeichert werden: %2.</translation>
    </message>
    <message>
        <source>Could not remove “%1”: %2.</source>
        <translation>„%1“ konnte nicht entfernt werden: %2.</translation>
    </message>
    <message>
        <source>Could not open “%1”: %2.</source>
        <translation>„%1“ konnte nicht geöffnet werden: %2.</translation>
    </message>
    <message>
        <source>Could not read “%1”: %2.</source>
        <translation>„%1“ konnte nicht gelesen werden: %2.</translation>
    </message>
    <message>
        <source>Could not create the folder “%1”: %2.</source>
        <translation>Der Ordner „%1“ konnte nicht angelegt werden: %2.</translation>
    </message>
    <message>
        <source>another program moved or replaced it meanwhile</source>
        <translation>ein anderes Programm hat sie inzwischen verschoben oder ersetzt</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>sie ist keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>The browser connector is missing from this copy of Tessavin Browser Helper (%1). Download it again from %2.</source>
        <translation>Dieser Kopie von Tessavin Browser Helper fehlt der Browser-Connector (%1). Laden Sie sie erneut von %2 herunter.</translation>
    </message>
    <message>
        <source>Tessavin Browser Helper is running from a temporary copy that macOS made (%1): move it to the Applications folder and open it from there.</source>
        <translation>Tessavin Browser Helper läuft aus einer vorübergehenden Kopie, die macOS angelegt hat (%1): Verschieben Sie die App in den Ordner „Programme“ und öffnen Sie sie dort.</translation>
    </message>
    <message>
        <source>Tessavin Browser Helper cannot learn where its own program lies (its file was replaced or removed after it started, or the system does not say), so it uses no browser connector; start it again from its application bundle.</source>
        <translation>Tessavin Browser Helper kann nicht feststellen, wo sein eigenes Programm liegt (die Datei wurde nach dem Start ersetzt oder entfernt, oder das System verrät es nicht), und verwendet deshalb keinen Browser-Connector; starten Sie es erneut aus seinem Programmpaket.</translation>
    </message>
    <message>
        <source>This copy of Tessavin Browser Helper lies outside its application bundle, in “%1”, so it has no browser connector; download it again from %2.</source>
        <translation>Diese Kopie von Tessavin Browser Helper liegt außerhalb ihres Programmpakets, in „%1“, und hat deshalb keinen Browser-Connector; laden Sie sie erneut von %2 herunter.</translation>
    </message>
    <message>
        <source>Tessavin Browser Helper lies inside “%1”, which other users may write to, so once this copy is gone another user could put a program where the browsers would start the connector; move the helper to a folder of your own, then connect again.</source>
        <translation>Tessavin Browser Helper liegt in „%1“, wo auch andere Benutzer schreiben dürfen; sobald diese Kopie fort ist, könnte ein anderer Benutzer dort ein Programm ablegen, das die Browser als Connector starten würden. Verschieben Sie den Helfer in einen eigenen Ordner und verbinden Sie dann erneut.</translation>
    </message>
    <message>
        <source>The browser connector “%1” is not named by an absolute path, so no browser could start it; set TESSAVIN_HELPER_HOST to its full path, then connect again.</source>
        <translation>Der Browser-Connector „%1“ ist nicht mit einem absoluten Pfad angegeben, daher könnte kein Browser ihn starten; setzen Sie TESSAVIN_HELPER_HOST auf seinen vollständigen Pfad und verbinden Sie dann erneut.</translation>
    </message>
    <message>
        <source>The home folder “%1” belongs to %2, not to %3: run Tessavin Browser Helper as %2.</source>
        <translation>Der persönliche Ordner „%1“ gehört %2, nicht %3: Führen Sie Tessavin Browser Helper als %2 aus.</translation>
    </message>
    <message>
        <source>%1 cannot start programs outside its sandbox; %2</source>
        <translation>%1 kann keine Programme außerhalb seiner Sandbox starten; %2</translation>
    </message>
    <message>
        <source>install Google&apos;s own package</source>
        <translation>installieren Sie Googles eigenes Paket</translation>
    </message>
    <message>
        <source>install Brave&apos;s own package</source>
        <translation>installieren Sie Braves eigenes Paket</translation>
    </message>
    <message>
        <source>install Microsoft&apos;s own package</source>
        <translation>installieren Sie Microsofts eigenes Paket</translation>
    </message>
    <message>
        <source>Tessavin Browser Helper does not trust its browser connector, because %1; move the helper to a folder of your own, then connect again.</source>
        <translation>Tessavin Browser Helper vertraut seinem Browser-Connector nicht, denn %1; verschieben Sie den Helfer in einen eigenen Ordner und verbinden Sie dann erneut.</translation>
    </message>
    <message>
        <source>other users can change “%1”</source>
        <translation>andere Benutzer können „%1“ ändern</translation>
    </message>
    <message>
        <source>an access list lets other users change “%1”</source>
        <translation>eine Zugriffsliste erlaubt anderen Benutzern, „%1“ zu ändern</translation>
    </message>
    <message>
        <source>a group may change “%1” and the system does not list who is in it</source>
        <translation>eine Gruppe darf „%1“ ändern, und das System gibt nicht an, wer ihr angehört</translation>
    </message>
    <message>
        <source>“%1” could not be examined</source>
        <translation>„%1“ konnte nicht geprüft werden</translation>
    </message>
    <message>
        <source>The manifest for %1 cannot be written: the host path or an extension ID is not valid UTF-8 text (%2).</source>
        <translation>Das Manifest für %1 kann nicht geschrieben werden: Der Pfad des Connectors oder eine Erweiterungs-ID ist kein gültiger UTF-8-Text (%2).</translation>
    </message>
    <message>
        <source>The manifest for %1 cannot be written: the extra extension IDs of Info.plist (%2) would make it larger than %3 MiB, the most a manifest may hold.</source>
        <translation>Das Manifest für %1 kann nicht geschrieben werden: Die zusätzlichen Erweiterungs-IDs der Info.plist (%2) würden es größer als %3 MiB machen, mehr, als ein Manifest enthalten darf.</translation>
    </message>
    <message>
        <source>the line does not begin with chromium or firefox</source>
        <translation>die Zeile beginnt nicht mit chromium oder firefox</translation>
    </message>
    <message>
        <source>no folder follows %1</source>
        <translation>auf %1 folgt kein Ordner</translation>
    </message>
    <message>
        <source>the folder holds a control character</source>
        <translation>der Ordner enthält ein Steuerzeichen</translation>
    </message>
    <message>
        <source>the folder is neither absolute nor begins with ~/</source>
        <translation>der Ordner ist weder absolut, noch beginnt er mit ~/</translation>
    </message>
    <message>
        <source>the folder lies inside a sandbox&apos;s own folder (%1), where the helper writes nothing</source>
        <translation>der Ordner liegt im eigenen Ordner einer Sandbox (%1), in den der Helfer nichts schreibt</translation>
    </message>
    <message>
        <source>it is larger than %1 MiB</source>
        <translation>sie ist größer als %1 MiB</translation>
    </message>
    <message>
        <source>NativeMessagingUserLevelHosts is false</source>
        <translation>NativeMessagingUserLevelHosts ist false</translation>
    </message>
    <message>
        <source>NativeMessagingBlocklist blocks every host</source>
        <translation>NativeMessagingBlocklist blockiert jeden Host</translation>
    </message>
    <message>
        <source>NativeMessagingBlocklist blocks %1</source>
        <translation>NativeMessagingBlocklist blockiert %1</translation>
    </message>
    <message>
        <source>Tessavin Browser Helper</source>
        <translation>Tessavin Browser Helper</translation>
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
        <source>No supported browser found. Install Chrome, Edge, Brave or Firefox, open it once, then click Check again.</source>
        <translation>Kein unterstützter Browser gefunden. Installieren Sie Chrome, Edge, Brave oder Firefox, öffnen Sie ihn einmal und klicken Sie dann auf „Erneut prüfen“.</translation>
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
        <source>Blocked by a policy</source>
        <translation>Durch eine Richtlinie blockiert</translation>
    </message>
    <message>
        <source>%1 and %2</source>
        <translation>%1 und %2</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Line %1 of %2: %3</source>
        <translation>Zeile %1 von %2: %3</translation>
    </message>
    <message>
        <source>%1.</source>
        <translation>%1.</translation>
    </message>
    <message>
        <source>Your vault never leaves this Mac. The helper only hands the encrypted vault file to the extension, which unlocks it with your master password and Secret Key.</source>
        <translation>Ihr Tresor verlässt diesen Mac nie. Der Helfer reicht nur die verschlüsselte Tresordatei an die Erweiterung weiter, die ihn mit Ihrem Master-Passwort und Ihrem Secret Key entsperrt.</translation>
    </message>
    <message>
        <source>Your vault never leaves this computer. The helper only hands the encrypted vault file to the extension, which unlocks it with your master password and Secret Key.</source>
        <translation>Ihr Tresor verlässt diesen Computer nie. Der Helfer reicht nur die verschlüsselte Tresordatei an die Erweiterung weiter, die ihn mit Ihrem Master-Passwort und Ihrem Secret Key entsperrt.</translation>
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
    <message>
        <source>The folder “%1” belongs to %2, not to %3: run Tessavin Browser Helper as %2.</source>
        <translation>Der Ordner „%1“ gehört %2, nicht %3: Führen Sie Tessavin Browser Helper als %2 aus.</translation>
    </message>
    <message>
        <source>the folder lies inside the helper&apos;s own application bundle (%1), where the helper writes nothing</source>
        <translation>der Ordner liegt im eigenen Programmpaket des Helfers (%1), in das der Helfer nichts schreibt</translation>
    </message>
    <message>
        <source>%1 reads the other kind of manifest from this folder</source>
        <translation>%1 liest aus diesem Ordner die andere Art von Manifest</translation>
    </message>
    <message>
        <source>line %1 names this folder for the other kind of manifest</source>
        <translation>Zeile %1 nennt diesen Ordner für die andere Art von Manifest</translation>
    </message>
    <message>
        <source>Tessavin Browser Helper writes nothing into “%1”: %2.</source>
        <translation>Tessavin Browser Helper schreibt nichts in „%1“: %2.</translation>
    </message>
    <message>
        <source>%1 may ignore the helper&apos;s manifest because of a policy file the helper does not read, %2: %3.</source>
        <translation>Vielleicht übergeht %1 das Manifest des Helfers wegen einer Richtliniendatei, die der Helfer nicht liest, %2: %3.</translation>
    </message>
    <message>
        <source>%1 reaches the helper only through the native-messaging proxy; %2</source>
        <translation>%1 erreicht den Helfer nur über den Native-Messaging-Proxy; %2</translation>
    </message>
    <message>
        <source>install xdg-native-messaging-proxy, allow Firefox to reach it (flatpak override --user --talk-name=org.freedesktop.NativeMessagingProxy org.mozilla.firefox) and set widget.use-xdg-desktop-portal.native-messaging-proxy to 1 in about:config</source>
        <translation>installieren Sie xdg-native-messaging-proxy, erlauben Sie Firefox den Zugang (flatpak override --user --talk-name=org.freedesktop.NativeMessagingProxy org.mozilla.firefox) und setzen Sie widget.use-xdg-desktop-portal.native-messaging-proxy in about:config auf 1</translation>
    </message>
    <message>
        <source>Lets the Tessavin extension in your browsers use your vault.</source>
        <translation>Lässt die Tessavin-Erweiterung in Ihren Browsern auf Ihren Tresor zugreifen.</translation>
    </message>
    <message>
        <source>Line %1: %2</source>
        <translation>Zeile %1: %2</translation>
    </message>
    <message>
        <source>Looks again for the vault, the browsers and their manifests.</source>
        <translation>Sucht erneut nach dem Tresor, den Browsern und ihren Manifesten.</translation>
    </message>
    <message>
        <source>Removes the helper&apos;s manifest from every browser, so that the extension no longer reaches your vault.</source>
        <translation>Entfernt das Manifest des Helfers aus jedem Browser, sodass die Erweiterung Ihren Tresor nicht mehr erreicht.</translation>
    </message>
    <message>
        <source>Writes the helper&apos;s manifest for every installed browser, so that the extension there reaches your vault.</source>
        <translation>Schreibt das Manifest des Helfers für jeden installierten Browser, sodass die Erweiterung dort Ihren Tresor erreicht.</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Browsers and notes</source>
        <translation>Browser und Hinweise</translation>
    </message>
    <message>
        <source>%1 ignores the helper&apos;s manifest because %2 in %3; %4.</source>
        <translation>%1 übergeht das Manifest des Helfers wegen einer Richtlinie in %3 (%2); %4.</translation>
    </message>
    <message>
        <source>%1 ignore the helper&apos;s manifest because %2 in %3; %4.</source>
        <translation>%1 übergehen das Manifest des Helfers wegen einer Richtlinie in %3 (%2); %4.</translation>
    </message>
    <message>
        <source>%1, read by %2: %3; %4.</source>
        <translation>%1, gelesen von %2: %3; %4.</translation>
    </message>
    <message>
        <source>ask the administrator to allow %1 in NativeMessagingAllowlist</source>
        <translation>bitten Sie den Administrator, %1 in NativeMessagingAllowlist zuzulassen</translation>
    </message>
    <message>
        <source>ask the administrator to turn NativeMessagingUserLevelHosts on</source>
        <translation>bitten Sie den Administrator, NativeMessagingUserLevelHosts einzuschalten</translation>
    </message>
    <message>
        <source>%1 is an old name that current browsers ignore</source>
        <translation>%1 ist ein alter Name, den aktuelle Browser nicht mehr beachten</translation>
    </message>
    <message>
        <source>ask the administrator to name it %1 if it is meant to apply</source>
        <translation>bitten Sie den Administrator, sie %1 zu nennen, wenn sie gelten soll</translation>
    </message>
    <message>
        <source>The manifest in %1&apos;s folder, “%2”, is also read by %3: the helper writes it there for them, so what %1 shows holds for them too, even where %1 itself is not installed</source>
        <translation>Das Manifest im Ordner von %1, „%2“, liest auch %3: Der Helfer schreibt es auch dafür dorthin, daher gilt, was %1 zeigt, ebenso dafür, auch wenn %1 selbst nicht installiert ist</translation>
    </message>
    <message>
        <source>install a Chromium that is neither a Snap nor a Flatpak, such as the package of Debian or Fedora (Ubuntu&apos;s package installs the Snap)</source>
        <translation>installieren Sie ein Chromium, das weder Snap noch Flatpak ist, etwa das Paket von Debian oder Fedora (das Paket von Ubuntu installiert das Snap)</translation>
    </message>
    <message>
        <source>use the %1 installed outside the sandbox instead</source>
        <translation>verwenden Sie stattdessen das außerhalb der Sandbox installierte %1</translation>
    </message>
</context>
</TS>
