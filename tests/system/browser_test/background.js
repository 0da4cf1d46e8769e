// Test extension for the end-to-end browser test, shared by the Chromium
// (service worker) and Firefox (background page) builds. The driver puts the
// CONFIG line in front of this file. On start the extension opens a port to
// the native host, asks for "hello" and then "getVault", and posts what it
// received to the driver's HTTP server on 127.0.0.1.
const api = globalThis.browser ?? globalThis.chrome;

function fromBase64(text) {
  const raw = atob(text);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
  return bytes;
}

async function digest(parts) {
  const size = parts.reduce((n, p) => n + p.length, 0);
  const all = new Uint8Array(size);
  let at = 0;
  for (const p of parts) {
    all.set(p, at);
    at += p.length;
  }
  const sum = new Uint8Array(await crypto.subtle.digest("SHA-256", all));
  return { size, sha256: Array.from(sum, (b) => b.toString(16).padStart(2, "0")).join("") };
}

function exercise() {
  return new Promise((resolve) => {
    const messages = [];
    const parts = [];
    let port;
    let done = false;
    const finish = async (disconnectError) => {
      if (done) return;
      done = true;
      try {
        port.disconnect();
      } catch (e) {
        // already closed
      }
      resolve({ messages, received: await digest(parts), disconnectError });
    };
    try {
      port = api.runtime.connectNative(CONFIG.hostName);
    } catch (e) {
      resolve({ messages, thrown: String(e && e.message ? e.message : e) });
      return;
    }
    port.onMessage.addListener((m) => {
      if (m && m.type === "vaultChunk") {
        parts.push(fromBase64(m.data));
        messages.push({ type: m.type, index: m.index, dataLength: m.data.length });
      } else {
        messages.push(m);
      }
      if (m && m.type === "hello") port.postMessage({ type: "getVault" });
      else if (m && (m.type === "vaultEnd" || m.type === "error")) finish(null);
    });
    port.onDisconnect.addListener((p) => {
      const error = (p && p.error) || api.runtime.lastError;
      finish(error ? String(error.message) : null);
    });
    port.postMessage({ type: "hello" });
  });
}

async function report(result) {
  const body = JSON.stringify({ run: CONFIG.run, label: CONFIG.label, id: api.runtime.id, ...result });
  for (let attempt = 0; attempt < 5; attempt++) {
    try {
      await fetch(CONFIG.reportUrl, { method: "POST", body });
      return;
    } catch (e) {
      await new Promise((r) => setTimeout(r, 500));
    }
  }
}

let started = false;
function start() {
  if (started) return;
  started = true;
  exercise().then(report, (e) => report({ exception: String(e) }));
}

api.runtime.onInstalled.addListener(start);
api.runtime.onStartup.addListener(start);
start();
