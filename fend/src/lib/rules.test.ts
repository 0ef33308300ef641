import { describe, expect, it } from "vitest";
import { fileUriToPath } from "./fileUriToPath";
import { readHeaderRow } from "./headerRow";
import { folderOf, lastComponent, outputFileName, saveTypeFor } from "./paths";
import { backendMessageText } from "./backend";
import { lookup } from "../i18n";

describe("fileUriToPath", () => {
  it.each([
    ["C:/data/a.csv", "C:/data/a.csv"],
    ["/home/u/a b.csv", "/home/u/a b.csv"],
    ["file:///C:/data/a%20b.csv", "C:/data/a b.csv"],
    ["file:///home/u/r%C3%A9sum%C3%A9.csv", "/home/u/résumé.csv"],
    ["file:///home/u/100%25.csv", "/home/u/100%.csv"],
    // Not decodable: the text comes back as it was.
    ["file:///home/u/%E0%A4%A.csv", "file:///home/u/%E0%A4%A.csv"],
    ["FILE:///x.csv", "FILE:///x.csv"],
  ])("%j gives %j", (text, path) => {
    expect(fileUriToPath(text)).toBe(path);
  });
});

describe("header-row input", () => {
  it.each([
    ["119", 120, { value: 119 }],
    ["120", 120, { refusal: "pastLastRow" }],
    ["9", 5, { refusal: "pastLastRow" }],
    ["", 120, { value: 0 }],
    ["  7 ", 0, { value: 7 }],
    ["500", 0, { value: 500 }],
    ["-1", 120, { refusal: "notWhole" }],
    ["-1", 0, { refusal: "notWhole" }],
    ["abc", 120, { refusal: "notWhole" }],
    ["1.5", 120, { refusal: "notWhole" }],
  ])("%j with %i source rows gives %j", (text, rows, reading) => {
    expect(readHeaderRow(text, rows)).toEqual(reading);
  });
});

describe("saved result names", () => {
  it.each([
    ["report", "/d/in.csv", "tsv", "report.tsv"],
    ["report.xlsx", "/d/in.csv", "csv", "report.xlsx.csv"],
    ["", "C:\\d\\in.xlsx", "xlsx", "in_flt.xlsx"],
    ["", "/d/archive.tar.gz", "csv", "archive.tar_flt.csv"],
    ["", "/d/.csv", "txt", "file_flt.txt"],
    ["", "/d/noext", "csv", "noext_flt.csv"],
  ])("typed %j for %j as %s gives %j", (typed, master, type, name) => {
    expect(outputFileName(typed, master, type)).toBe(name);
  });

  it.each([
    ["/d/in.XLSX", "xlsx"],
    ["/d/in.xls", "csv"],
    ["C:\\d\\in.tsv", "tsv"],
    ["/d/in.Txt", "txt"],
    ["/d/in", "csv"],
  ])("a load of %j sets the save type %s", (path, type) => {
    expect(saveTypeFor(path)).toBe(type);
  });

  it.each([
    ["/home/u/a.csv", "/home/u", "a.csv"],
    ["C:\\d\\in.xlsx", "C:\\d", "in.xlsx"],
    ["/a.csv", "", "a.csv"],
    ["a.csv", "", "a.csv"],
  ])("%j lies in %j and is named %j", (path, folder, name) => {
    expect(folderOf(path)).toBe(folder);
    expect(lastComponent(path)).toBe(name);
  });
});

describe("backendMessageText", () => {
  const en = (key: string) => lookup("en", key);
  const ko = (key: string) => lookup("ko", key);
  it.each([
    [en, "message", "Columns does not match!", "Columns does not match!"],
    [ko, "message", "Columns does not match!", "열이 일치하지 않습니다!"],
    [en, "message", "file is not found", "File is not found"],
    [en, "info", "Columns does not match!", "Columns does not match!"],
    [en, "message", "Sheet not found: Data.2", "Sheet not found: Data.2"],
    [en, "message", "No master file loaded", "No master file loaded"],
    [ko, "message", "No such file or directory", "파일이나 폴더가 없습니다"],
    [ko, "message", "Sheet not found: Data.2", "시트를 찾을 수 없습니다: Data.2"],
    [ko, "message", "Cannot create file: /d/a: b.csv", "파일을 만들 수 없습니다: /d/a: b.csv"],
    [ko, "info", "Sheet not found: S", "Sheet not found: S"],
    [ko, "message", "Not a known text: x", "Not a known text: x"],
  ])("%#: %s %j shows %j", (t, section, message, text) => {
    expect(backendMessageText(t, section, message)).toBe(text);
  });
});
