// Shown when the program was built without the front end: proves the page API is there.
const status = document.getElementById("status");
if (window.__SORVEL__) {
  status.textContent += ` Page API present (${window.__SORVEL__.os.platform}).`;
}
