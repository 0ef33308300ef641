// What makes the texts of a page hard to read, measured inside the page in any engine. Each
// function is self-contained and has no line comments, so that it can be sent as one line of
// script.

// The contrast of every text drawn on the page shown: its colour against the colour behind it,
// both taken from the computed styles (backgrounds and opacities of the element and its
// ancestors composited in order; a gradient counts by its worst stop). Gives back the texts that
// fall short: below 4.5:1, or below 3:1 for text of 24 px and more or bold text of 18.66 px
// (14 pt) and more.
export function contrastShortfalls() {
  /* "rgb(1, 2, 3)" or "rgba(1, 2, 3, 0.5)" as [r, g, b, a]; anything else (none, an image) as null. */
  const parse = (text) => {
    const match = /rgba?\(([^)]+)\)/.exec(text ?? "");
    if (!match) return null;
    const parts = match[1].split(/[ ,/]+/).filter(Boolean).map(Number);
    return [parts[0], parts[1], parts[2], parts.length > 3 ? parts[3] : 1];
  };
  const over = (top, under) => {
    const a = top[3];
    return [0, 1, 2].map((i) => top[i] * a + under[i] * (1 - a)).concat(1);
  };
  const mix = (colour, behind, alpha) => [0, 1, 2].map((i) => colour[i] * alpha + behind[i] * (1 - alpha)).concat(1);
  const luminance = (colour) => {
    const channel = (value) => {
      const c = value / 255;
      return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    };
    return 0.2126 * channel(colour[0]) + 0.7152 * channel(colour[1]) + 0.0722 * channel(colour[2]);
  };
  const ratio = (a, b) => {
    const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (hi + 0.05) / (lo + 0.05);
  };
  /* The colours an element paints behind its content: its background colour, and the stops of a
     gradient image. */
  const layers = (style) => {
    const found = [];
    const colour = parse(style.backgroundColor);
    if (colour && colour[3] > 0) found.push([colour]);
    const image = style.backgroundImage;
    if (image && image !== "none" && image.includes("gradient")) {
      const stops = (image.match(/rgba?\([^)]+\)/g) ?? []).map(parse).filter((stop) => stop[3] > 0.2);
      if (stops.length > 0) found.push(stops);
    }
    return found;
  };
  const visible = (element) => {
    if (element.getClientRects().length === 0) return false;
    const style = getComputedStyle(element);
    if (style.visibility !== "visible") return false;
    const box = element.getBoundingClientRect();
    if (box.width <= 0 || box.height <= 0) return false;
    /* A text under a fully transparent ancestor is not drawn, and one whose opacity is still in
       transition (a toast on its way out) is not a steady text to measure. */
    for (let node = element; node && node.nodeType === Node.ELEMENT_NODE; node = node.parentElement) {
      if (Number(getComputedStyle(node).opacity) === 0) return false;
      const fading = (node.getAnimations ? node.getAnimations() : []).some(
        (animation) => animation.transitionProperty === "opacity" && animation.playState === "running",
      );
      if (fading) return false;
    }
    return true;
  };
  const describe = (element) => {
    const name = element.tagName.toLowerCase();
    const cls = typeof element.className === "string" && element.className ? `.${element.className.trim().split(/\s+/).join(".")}` : "";
    return name + cls;
  };
  const ownText = (element) => {
    if (element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement) {
      if (element.type === "checkbox" || element.type === "radio" || element.type === "hidden") return null;
      if (element.value !== "") return { text: element.value, colour: getComputedStyle(element).color };
      if (element.placeholder) return { text: element.placeholder, colour: getComputedStyle(element, "::placeholder").color };
      return null;
    }
    if (element instanceof HTMLSelectElement) {
      const option = element.selectedOptions[0];
      return option && option.text.trim() ? { text: option.text, colour: getComputedStyle(element).color } : null;
    }
    if (element instanceof HTMLOptionElement || element.closest("svg, select, script, style")) return null;
    let text = "";
    for (const node of element.childNodes) if (node.nodeType === Node.TEXT_NODE) text += node.textContent;
    text = text.trim();
    return text ? { text, colour: getComputedStyle(element).color } : null;
  };

  const shortfalls = [];
  for (const element of document.body.querySelectorAll("*")) {
    const own = ownText(element);
    if (!own || !visible(element)) continue;
    const chain = [];
    for (let node = element; node && node.nodeType === Node.ELEMENT_NODE; node = node.parentElement) chain.unshift(node);
    /* Every background of the chain combined, once per gradient stop, with the opacity groups
       on the way. */
    let backdrops = [{ colour: [255, 255, 255, 1], groups: [] }];
    for (const node of chain) {
      const style = getComputedStyle(node);
      const opacity = Number(style.opacity);
      if (opacity < 1) backdrops = backdrops.map((b) => ({ colour: b.colour, groups: [...b.groups, { behind: b.colour, alpha: opacity }] }));
      for (const stops of layers(style)) {
        backdrops = backdrops.flatMap((b) => stops.map((stop) => ({ colour: over(stop, b.colour), groups: b.groups })));
      }
      if (backdrops.length > 64) backdrops = backdrops.slice(0, 64);
    }
    const text = parse(own.colour);
    if (!text || text[3] === 0) continue;
    const style = getComputedStyle(element);
    const size = parseFloat(style.fontSize);
    const bold = Number(style.fontWeight) >= 700;
    const need = size >= 24 || (bold && size >= 18.66) ? 3 : 4.5;
    let worst = null;
    for (const backdrop of backdrops) {
      let fg = over(text, backdrop.colour);
      let bg = backdrop.colour;
      for (const group of [...backdrop.groups].reverse()) {
        fg = mix(fg, group.behind, group.alpha);
        bg = mix(bg, group.behind, group.alpha);
      }
      const value = ratio(fg, bg);
      if (!worst || value < worst.value) worst = { value, fg, bg };
    }
    if (worst.value < need - 0.005) {
      const hex = (colour) => `#${colour.slice(0, 3).map((v) => Math.round(v).toString(16).padStart(2, "0")).join("")}`;
      shortfalls.push({
        element: describe(element),
        text: own.text.slice(0, 40),
        ratio: Math.round(worst.value * 100) / 100,
        need,
        fg: hex(worst.fg),
        bg: hex(worst.bg),
      });
    }
  }
  return shortfalls;
}

// The labels drawn now that break inside a word: for each word of up to 12 characters (a Korean
// word, a Japanese label, an English word) whose pieces stand on more than one line.
export function brokenWords(selector) {
  const broken = [];
  for (const element of document.querySelectorAll(selector)) {
    for (const node of element.childNodes) {
      if (node.nodeType !== Node.TEXT_NODE) continue;
      const text = node.textContent;
      for (const match of text.matchAll(/\S+/g)) {
        if (match[0].length > 12) continue;
        const range = document.createRange();
        range.setStart(node, match.index);
        range.setEnd(node, match.index + match[0].length);
        const tops = [...range.getClientRects()].filter((r) => r.width > 0).map((r) => r.top);
        if (tops.length > 1 && Math.max(...tops) - Math.min(...tops) > 4) broken.push(`${match[0]} (${element.className || element.tagName})`);
      }
    }
  }
  return broken;
}
