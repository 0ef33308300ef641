import { CodeBlock, type Translate } from "./manualParts";

export function NewColumnGuide({ t }: { t: Translate }) {
  const g = (key: string) => t(`manual.newColumnGuide.${key}`);
  const m5 = (key: string) => g(`method5.${key}`);
  return (
    <section id="nc-guide" className="manual-guide">
      <h3 className="manual-guide__title">3.2 {g("title")}</h3>
      <div className="manual-card manual-filter-card">
        <h4 className="manual-label-title">{g("creating")}</h4>
        <div className="manual-methods">
          <div className="manual-item">
            <h4 className="manual-item__title">1. {g("method1.title")}</h4>
            <p className="manual-text">{g("method1.description")}</p>
            <CodeBlock label="Example:" lines={[g("method1.example")]} />
          </div>
          <div className="manual-item">
            <h4 className="manual-item__title">2. {g("method2.title")}</h4>
            <p className="manual-text">{g("method2.description")}</p>
            <CodeBlock label="Example:" lines={[g("method2.example")]} />
          </div>
          <div className="manual-item">
            <h4 className="manual-item__title">3. {g("method3.title")}</h4>
            <p className="manual-text">{g("method3.description")}</p>
            <CodeBlock label="Example:" lines={[g("method3.example"), g("method3.result")]} />
          </div>
          <div className="manual-item">
            <h4 className="manual-item__title">4. {g("method4.title")}</h4>
            <p className="manual-text">{g("method4.description")}</p>
            <CodeBlock
              lines={[
                g("method4.forNumeric"),
                g("method4.forOther"),
                g("method4.exampleLabel"),
                [g("method4.exampleColumn")],
                [g("method4.exampleFilter")],
                [g("method4.exampleValues")],
                [g("method4.exampleTrue")],
                [g("method4.exampleFalse")],
              ]}
            />
          </div>
          <div className="manual-item">
            <h4 className="manual-item__title">5. {g("method5.title")}</h4>
            <p className="manual-text">{g("method5.description")}</p>
            <CodeBlock
              label={m5("example1Label")}
              lines={[
                m5("example1Step1"), [m5("example1Step1a")], [m5("example1Step1b")],
                m5("example1Step2"), [m5("example1Step2a")],
                m5("example1Step3"), [m5("example1Step3a")], [m5("example1Step3b")],
              ]}
            />
            <CodeBlock
              label={m5("example2Label")}
              lines={[
                m5("example2Step1"), [m5("example2Step1a")],
                m5("example2Step2"), [m5("example2Step2a")], [m5("example2Step2b")],
                m5("example2Step3"), [m5("example2Step3a")], [m5("example2Step3b")],
              ]}
            />
          </div>
        </div>
      </div>
    </section>
  );
}
