// Two rules of the live panel's page (host/serve/page), read with the TypeScript compiler the
// type check uses: no function is longer than 60 lines, and no type is `any` (declared, or
// taken on from an untyped value), so the type check sees every value the page handles.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { ts, pageConfig } from './page_compiler.mjs';

const MOST_LINES = 60;

// The name a function goes by: its own, or the variable, property or method it is given to.
function nameOf(node, sf) {
  if (node.name) return node.name.getText(sf);
  const p = node.parent;
  if ((ts.isVariableDeclaration(p) || ts.isPropertyAssignment(p) || ts.isPropertyDeclaration(p)) && p.name) return p.name.getText(sf);
  if (ts.isBinaryExpression(p)) return p.left.getText(sf);
  return `(function at line ${sf.getLineAndCharacterOfPosition(node.getStart(sf)).line + 1})`;
}

// Every function of a file, nested ones too, with the lines it spans from its first token to its last.
function functions(program, sf) {
  program.getTypeChecker();  // binds the file: every node knows its parent
  const found = [];
  const visit = node => {
    if (ts.isFunctionLike(node) && 'body' in node && node.body) {
      const first = sf.getLineAndCharacterOfPosition(node.getStart(sf)).line;
      const last = sf.getLineAndCharacterOfPosition(node.getEnd()).line;
      found.push({ file: basename(sf.fileName), name: nameOf(node, sf), lines: last - first + 1 });
    }
    ts.forEachChild(node, visit);
  };
  visit(sf);
  return found;
}

function longFunctions(program, sf) {
  return functions(program, sf).filter(f => f.lines > MOST_LINES).map(f => `${f.file}: ${f.name} is ${f.lines} lines`);
}

// Where a name is given a value rather than read: a declaration's name, an assignment's target.
// The checker types such a place before the value flows in (`let best = null` is any there), so
// only the places where a value is read tell what it is.
function written(node) {
  const p = node.parent;
  if (p.name === node && (ts.isVariableDeclaration(p) || ts.isParameter(p) || ts.isBindingElement(p) ||
                          ts.isPropertyDeclaration(p) || ts.isFunctionLike(p))) return true;
  const target = ts.isPropertyAccessExpression(p) && p.name === node ? p : node;
  return ts.isBinaryExpression(target.parent) && target.parent.left === target &&
         target.parent.operatorToken.kind === ts.SyntaxKind.EqualsToken;
}

// `any` written in a JSDoc type (`any`, `*`, `?`, `Object`, `object`), and every value read
// whose type the checker finds to be any.
function anyUses(program, sf) {
  const checker = program.getTypeChecker();
  const found = new Set();
  const at = node => `${basename(sf.fileName)}:${sf.getLineAndCharacterOfPosition(node.getStart(sf)).line + 1}`;
  const visitType = node => {
    if (node.kind === ts.SyntaxKind.AnyKeyword || node.kind === ts.SyntaxKind.JSDocAllType ||
        node.kind === ts.SyntaxKind.JSDocUnknownType || node.kind === ts.SyntaxKind.ObjectKeyword)
      found.add(`${at(node)}: the type ${node.getText(sf)}`);
    if (ts.isTypeReferenceNode(node) && node.typeName.getText(sf) === 'Object') found.add(`${at(node)}: the type Object`);
    ts.forEachChild(node, visitType);
  };
  const visit = node => {
    for (const doc of node.jsDoc ?? []) visitType(doc);
    if (ts.isIdentifier(node) && !written(node)) {
      const type = checker.getTypeAtLocation(node);
      if (type.flags & ts.TypeFlags.Any) found.add(`${at(node)}: ${node.text} is any`);
    }
    ts.forEachChild(node, visit);
  };
  visit(sf);
  return [...found];
}

function pageFiles(program) {
  return program.getSourceFiles().filter(sf => !sf.isDeclarationFile && sf.fileName.includes('/host/serve/page/'));
}

test('the page has no function longer than 60 lines and no any', () => {
  const config = pageConfig();
  const program = ts.createProgram(config.fileNames, config.options);
  const files = pageFiles(program);
  const names = files.map(sf => basename(sf.fileName));
  for (const want of ['stream.js', 'gauges.js', 'controls.js', 'protocol.js']) assert.ok(names.includes(want), `${want} is read`);
  assert.ok(files.flatMap(sf => functions(program, sf)).some(f => f.name === 'connect'), 'connect() is among the functions seen');
  assert.deepEqual(files.flatMap(sf => longFunctions(program, sf)), []);
  assert.deepEqual(files.flatMap(sf => anyUses(program, sf)), []);
});

// The rules themselves, on small sources: what each must find, and what it must let pass.
/** A function's body of n lines. */
const lines = (n, indent = '  ') => Array.from({ length: n }, (_, i) => `${indent}x += ${i};`).join('\n');
const CASES = [
  { what: 'a function of 60 lines', source: `/** @param {number} x */\nexport function fits(x) {\n${lines(57)}\n  return x;\n}\n`, long: [], any: [] },
  { what: 'a function of 61 lines', source: `/** @param {number} x */\nexport function tooLong(x) {\n${lines(58)}\n  return x;\n}\n`,
    long: ['case.js: tooLong is 61 lines'], any: [] },
  { what: 'a long arrow in a method, named by its variable',
    source: `export class C {\n  run() {\n    /** @param {number} x */\n    const inner = x => {\n${lines(60, '      ')}\n      return x;\n    };\n    return inner;\n  }\n}\n`,
    long: ['case.js: inner is 63 lines', 'case.js: run is 67 lines'], any: [] },
  { what: 'any declared', source: `/** @param {any} v */\nexport function f(v) { return v; }\n`, long: [],
    any: ['case.js:1: the type any', 'case.js:2: v is any'] },
  { what: 'any read from a parameter without a type, in a callback', source: `export const n = [1].map(x => x).length;\nexport const f = () => [JSON.parse('1')].forEach(y => y + 1);\n`,
    long: [], any: ['case.js:2: y is any'] },
  { what: 'any as a star, in a cast', source: `export const v = /** @type {*} */ (1);\n`, long: [],
    any: ['case.js:1: the type *'] },
  { what: 'Object as a catch-all', source: `/** @type {Object} */\nexport const o = {};\n`, long: [],
    any: ['case.js:1: the type Object'] },
  { what: 'any taken on from JSON.parse', source: `let parsed = JSON.parse('1');\nparsed = 2;\nexport const twice = 2 * parsed;\n`, long: [],
    any: ['case.js:3: parsed is any'] },
  { what: 'a let typed by what it is given', source: `let best = null;\nfor (const b of [1, 2]) if (b > 1) best = b;\nexport const found = best;\n`,
    long: [], any: [] },
  { what: 'unknown, narrowed', source: `/** @param {unknown} v */\nexport function f(v) { return typeof v === 'number' ? v : 0; }\n`,
    long: [], any: [] },
];

test('the rules find long functions and any, and pass what is fine', () => {
  const dir = mkdtempSync(join(tmpdir(), 'page-source-'));
  try {
    const { options } = pageConfig();
    for (const c of CASES) {
      const file = join(dir, 'case.js');
      writeFileSync(file, c.source);
      const program = ts.createProgram([file], options);
      const sf = /** @type {ts.SourceFile} */ (program.getSourceFile(file));
      assert.deepEqual(longFunctions(program, sf).sort(), [...c.long].sort(), c.what);
      assert.deepEqual(anyUses(program, sf).sort(), [...c.any].sort(), c.what);
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
