// Finding English texts left in a page rendered in another language.

// Every text a user can see or hear in `root`: each text node, the labels of option groups, and the
// tooltips, accessible names and placeholders of its elements. `keepsTitle` false leaves an
// element's tooltip out (tooltips that read the same in every language).
export function shownTexts(root: HTMLElement, keepsTitle: (element: Element) => boolean = () => true): string[] {
  const texts: string[] = [];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) texts.push(node.textContent ?? "");
  for (const element of root.querySelectorAll("*")) {
    if (element instanceof HTMLOptGroupElement) texts.push(element.label);
    for (const name of ["title", "aria-label", "placeholder", "data-tooltip"]) {
      const text = element.getAttribute(name);
      if (text && !(name === "title" && !keepsTitle(element))) texts.push(text);
    }
  }
  return texts;
}

const escaped = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

// The texts of `english` that show in `root` as whole words ("Sort" is found in "Sort: A-Z", not
// in "Sorted").
export function englishIn(
  root: HTMLElement,
  english: readonly string[],
  keepsTitle?: (element: Element) => boolean,
): string[] {
  const texts = shownTexts(root, keepsTitle);
  return english.filter((word) => {
    const pattern = new RegExp(`(^|[^A-Za-z_])${escaped(word)}([^A-Za-z_]|$)`);
    return texts.some((text) => pattern.test(text));
  });
}
